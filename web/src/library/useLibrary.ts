// The page's state and everything that changes it, for the root component to
// hand to its panes: the store, the hooks that do the asynchronous work around
// it (save passes, reads, the shell's events), and the operations bound to it.

import { useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { invoke, listen } from '../bridge';
import { prepareSpareWorker } from '../document/conversionWorker';
import { loadRendering } from '../document/loadRendering';
import { noOpeningUnderWay } from '../document/openingsUnderWay';
import { useShownDocument, type ShownDocumentHolder } from '../document/useShownDocument';
import type { MessageKind, RecentFile, TreeNode, ViewMode } from '../types';
import { useAddingFiles } from './addingFiles';
import { isBackgroundClick } from './background';
import type { DialogAnswers } from './dialogs';
import { documentActions } from './documentActions';
import { treeEditing } from './editing';
import { folderImport } from './folderImport';
import { documentOpening } from './opening';
import { useLibraryPersistence } from './persistence';
import { createLibraryStore, tell, useLibraryState, type LibraryStore } from './store';
import { findNodeById, isMarkdownName } from './tree';

export function useLibrary() {
  const [store] = useState(createLibraryStore);
  const state = useLibraryState(store);
  const [holder] = useState<ShownDocumentHolder>(() => ({
    shown: () => store.get().shown,
    show: (document, arriving) => store.dispatch({ type: 'show', document, arriving }),
    libraryName: (id) => findNodeById(store.get().tree, id)?.name ?? null,
  }));
  const { choose } = useShownDocument(holder);
  const [writers] = useState(() => ({
    setTreeData: (tree: TreeNode[]) => store.dispatch({ type: 'replace-tree', tree }),
    setRecentFiles: (recent: RecentFile[]) => store.dispatch({ type: 'replace-recent', recent }),
    showMessage: (text: string, kind: MessageKind) => tell(store, text, kind),
  }));
  const { loadLibrary, librarySettled, deleteRecentFile, saveNotice } = useLibraryPersistence({
    treeData: state.tree,
    recentFiles: state.recent,
    ...writers,
    firstPassesAfter: quietAfterStart,
  });

  const operations = useMemo(() => {
    const opening = documentOpening(store, { shown: { choose }, deleteRecentFile });
    return {
      opening,
      editing: treeEditing(store),
      importing: folderImport(store),
      actions: documentActions(store),
      outside: outsideDocuments((path) => store.dispatch({ type: 'arrived', path })),
    };
  }, [store, choose, deleteRecentFile]);
  const { opening, editing, importing, actions, outside } = operations;

  const { addFiles } = useAddingFiles(store, {
    openTreeFile: opening.openTreeFile,
    openOutsideFile: opening.openOutside,
  });

  // Runs once for the page's life, also under the development double mount.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    outside.listen();
    // The conversion workers start and warm on their own threads, and the
    // rendering loads, while the library does: started after it, they were
    // still cold when a document was opened as soon as the tree showed it,
    // and its first screen took two to three times as long as the next one's.
    prepareSpareWorker();
    loadRendering().then(
      (rendering) => rendering.warmRenderer(),
      (error: unknown) => console.error('Error loading the document rendering:', error),
    );
    void loadLibrary().then(outside.takePending);
  }, [loadLibrary, outside]);

  // A path from outside waits until the library is in place, so that the loaded
  // Recent Files list cannot replace the entry that opening it adds.
  const { arrivedPath } = state;
  useEffect(() => {
    if (arrivedPath === null || !librarySettled) return;
    console.log('🔄 Processing file from association:', arrivedPath);
    opening.openOutside(arrivedPath);
    store.dispatch({ type: 'arrived', path: null });
  }, [arrivedPath, librarySettled, opening, store]);

  const answers: DialogAnswers = {
    typeName: (name) => store.dispatch({ type: 'type-name', name }),
    chooseDiskDelete: (fromDisk) => store.dispatch({ type: 'choose-disk-delete', fromDisk }),
    close: (kind) => store.dispatch({ type: 'close-dialog', kind }),
    closeMessage: () => store.dispatch({ type: 'close-message' }),
    createFolder: editing.createFolder,
    createSubfolder: editing.createSubfolder,
    rename: editing.rename,
    remove: editing.remove,
    importFolder: importing.importFolder,
    unlink: importing.unlink,
  };

  return {
    state,
    saveNotice,
    answers,
    tree: {
      selectFile: opening.openTreeFile,
      selectFolder: opening.selectFolder,
      toggleFolder: (id: string) => store.dispatch({ type: 'toggle-folder', id }),
      askRename: editing.askRename,
      askDelete: editing.askDelete,
      askSubfolder: editing.askSubfolder,
      showInFileManager: actions.showInFileManager,
      addFiles,
      refresh: importing.refresh,
      askUnlink: importing.askUnlink,
      askNewFolder: editing.askNewFolder,
      chooseImportFolder: importing.chooseFolder,
    },
    recent: {
      open: opening.openRecent,
      forget: opening.forgetRecent,
      moveToTree: opening.moveRecentToTree,
    },
    shown: {
      showInFileManager: () => actions.showInFileManager(),
      askRename: () => withShown(store, editing.askRename),
      askDelete: () => withShown(store, editing.askDelete),
      toggleSourceMode: () => store.dispatch({ type: 'toggle-source-mode' }),
      print: actions.print,
      saveAsPdf: actions.saveAsPdf,
    },
    page: {
      setView: (view: ViewMode) => store.dispatch({ type: 'view', view }),
      toggleSidebar: () => store.dispatch({ type: 'toggle-sidebar' }),
      showAbout: () => store.dispatch({ type: 'open-dialog', dialog: { kind: 'about' } }),
      backgroundClick: (event: MouseEvent) => {
        if (isBackgroundClick(event.target)) store.dispatch({ type: 'clear' });
      },
    },
  };
}

// Writing back the library just loaded waits a second and for any document's
// opening under way: run while the first document was opened, its replies and
// the render they caused came between the read and the opening's conversion.
const FIRST_PASSES_DELAY_MS = 1000;

function quietAfterStart(): Promise<void> {
  return new Promise<void>((resolve) => setTimeout(resolve, FIRST_PASSES_DELAY_MS)).then(noOpeningUnderWay);
}

// The dialogs name the shown document's node; its text stays with the view.
function withShown(store: LibraryStore, act: (node: TreeNode) => void) {
  const { shown } = store.get();
  if (!shown) return;
  const { content: _text, ...node } = shown;
  act(node);
}

/** Documents handed over from outside: the one the program was started with, and those the shell sends later. */
function outsideDocuments(arrive: (path: string) => void) {
  return {
    listen() {
      console.log('🔧 Setting up file-opened listener...');
      listen<unknown>('file-opened', ({ payload }) => {
        console.log('🎯 FILE-OPENED EVENT RECEIVED!');
        console.log('📂 File opened event received from association:', payload);
        if (typeof payload === 'string' && payload !== '' && isMarkdownName(payload)) {
          console.log('✅ Valid markdown file, setting state:', payload);
          arrive(payload);
        } else {
          console.log('❌ Not a markdown file or invalid path:', payload);
        }
      }).then(
        () => console.log('✅ file-opened listener registered'),
        (error) => console.error('❌ Error registering the file-opened listener:', error),
      );
    },

    async takePending() {
      try {
        const files = await invoke<unknown>('get_pending_files');
        const paths = Array.isArray(files) ? files.filter((path): path is string => typeof path === 'string') : [];
        if (paths.length > 0) {
          console.log('🎯 App was launched with file(s):', paths);
          arrive(paths[0]);
        } else {
          console.log('📋 No launch file detected');
        }
      } catch (error) {
        console.error('Error checking launch file:', error);
      }
    },
  };
}
