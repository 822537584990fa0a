// Opening documents: a file of the tree, an entry of Recent Files, and a file
// from outside (the command line, Open With, a drop with no folder to take
// it), and the two other things Recent Files offers: Delete from Recent and
// Move to Tree View. The reads go through the shown document's choices, so
// the newest choice is what stays shown.

import { errorText, invoke } from '../bridge';
import type { ShownDocument } from '../document/useShownDocument';
import type { RecentFile, TreeNode } from '../types';
import { externalDocumentId, movedFileId, recentDocumentId } from './ids';
import { tell, type LibraryStore } from './store';
import { containsPath, fileNameOf, findNodeById, hasRealPath, isMarkdownName, updateTopLevel } from './tree';

export interface OpeningDeps {
  shown: ShownDocument;
  /** Deletes a path's Recent Files row; rejects with the error text. */
  deleteRecentFile(path: string): Promise<void>;
}

const REMOVED_WHILE_READ = 'Read ended after its document was removed:';

function setPrintEnabled(enabled: boolean) {
  invoke('set_print_enabled', { enabled }).catch((error) =>
    console.error(enabled ? 'Error enabling print menu:' : 'Error disabling print menu:', error),
  );
}

export function documentOpening(store: LibraryStore, { shown, deleteRecentFile }: OpeningDeps) {
  // A read that finishes turns the Print item on only while its selection is
  // still the newest of those that set the item, as the document it shows.
  let printTicket = 0;

  const addToRecentFiles = (opened: Pick<TreeNode, 'name' | 'filePath'>) => {
    if (!hasRealPath(opened)) return;
    store.dispatch({ type: 'opened', entry: { filePath: opened.filePath, name: opened.name, timestamp: Date.now() } });
  };

  // A document outside the tree is renamed only while it is shown: the shown
  // one, when it is this, carries its newest name.
  const asShownNow = (opened: TreeNode) => {
    const { shown: now } = store.get();
    return now?.id === opened.id ? now : opened;
  };

  const openTreeFile = async (node: TreeNode) => {
    console.log('📂 handleFileSelect called with node:', node);
    console.log('📂 Node has filePath:', node.filePath);
    console.log('📂 Node has content:', Boolean(node.content));
    store.dispatch({ type: 'select', selection: { id: node.id, type: 'file' } });
    const choice = shown.choose();
    const printMark = ++printTicket;

    let opened = node;
    if (hasRealPath(node)) {
      console.log('Loading file from path:', node.filePath);
      const read = await choice.read(node.filePath, node);
      // The node as the tree holds it now: renamed while it was read, it
      // keeps its new name; removed, it is not opened at all, and a start of
      // it that came after the removal goes.
      const now = findNodeById(store.get().tree, node.id);
      if (!now) {
        choice.restore(node);
        console.log(REMOVED_WHILE_READ, node.filePath);
        return;
      }
      opened = now;
      if (read.kind === 'read') {
        console.log('✅ File loaded successfully, length:', read.text.length);
        choice.showWhole(now, read.text);
      } else if (read.kind === 'superseded') {
        // A newer selection has the view; this one has nothing to show.
        console.log('Reading given up for a newer selection:', node.filePath);
      } else {
        console.error('❌ Error loading file:', read.error);
        if (now.content) {
          console.log('Using cached content');
          choice.show(now);
        } else {
          window.alert(`Error loading file: ${now.name}\n\n${errorText(read.error)}`);
          choice.show(null);
        }
      }
    } else {
      choice.show(node);
    }

    addToRecentFiles(opened);
    if (printTicket === printMark) setPrintEnabled(true);
    console.log('File selected:', opened.name);
  };

  const openRecent = async (entry: RecentFile) => {
    const choice = shown.choose();
    const printMark = ++printTicket;
    const opened: TreeNode = {
      id: recentDocumentId(entry.filePath),
      name: entry.name,
      type: 'file',
      filePath: entry.filePath,
    };
    const read = await choice.read(entry.filePath, opened);
    if (read.kind === 'failed') {
      console.error('Error loading recent file:', read.error);
      // What was shown before comes back if the start of this one was shown.
      choice.restore(opened);
      tell(store, `Error loading file: ${entry.name}\n\n${errorText(read.error)}`, 'error');
      return;
    }
    if (read.kind === 'read' && !choice.showWhole(asShownNow(opened), read.text)) {
      if (choice.current()) console.log(REMOVED_WHILE_READ, entry.filePath);
      return;
    }
    if (printTicket === printMark) setPrintEnabled(true);
  };

  const forgetRecent = async (entry: RecentFile) => {
    try {
      await deleteRecentFile(entry.filePath);
    } catch (error) {
      console.error('❌ Error deleting from recent files:', error);
      return;
    }
    store.dispatch({ type: 'forget-recent', filePath: entry.filePath });
    console.log('✅ File removed from recent files');
  };

  const openOutside = async (path: string) => {
    console.log('🎯 Opening external file:', path);
    const name = fileNameOf(path);
    if (!isMarkdownName(name)) {
      console.log('⚠️ Not a markdown file, ignoring');
      return;
    }
    const choice = shown.choose();
    const opened: TreeNode = { id: externalDocumentId(), name, type: 'file', filePath: path };
    const read = await choice.read(path, opened);
    if (read.kind === 'failed') {
      console.error('❌ Error opening external file:', read.error);
      choice.restore(opened);
      tell(store, `Error opening file: ${name}\n\n${errorText(read.error)}`, 'error');
      return;
    }
    if (read.kind === 'superseded') {
      // Given up for a newer choice before it was read: it was never opened.
      console.log('Reading given up for a newer selection:', path);
      return;
    }
    const whole = choice.showWhole(asShownNow(opened), read.text);
    if (!whole) {
      if (choice.current()) console.log(REMOVED_WHILE_READ, path);
      return;
    }
    addToRecentFiles(whole);
    store.dispatch({ type: 'view', view: 'recent' });
    console.log('✅ External file opened successfully');
  };

  return {
    openTreeFile: (node: TreeNode) => void openTreeFile(node),
    selectFolder(node: TreeNode) {
      store.dispatch({ type: 'select', selection: { id: node.id, type: 'folder' } });
      ++printTicket;
      setPrintEnabled(false);
      console.log('Folder selected:', node.name);
    },
    openRecent: (entry: RecentFile) => void openRecent(entry),
    forgetRecent: (entry: RecentFile) => void forgetRecent(entry),
    moveRecentToTree(entry: RecentFile) {
      const { tree } = store.get();
      if (containsPath(tree, entry.filePath)) {
        tell(store, `File "${entry.name}" already exists in the tree.`, 'notice');
        return;
      }
      const moved: TreeNode = { id: movedFileId(tree), name: entry.name, type: 'file', filePath: entry.filePath };
      const next = updateTopLevel(tree, 'root', (root) => ({ ...root, children: [...(root.children ?? []), moved] }));
      store.dispatch({ type: 'replace-tree', tree: next });
      store.dispatch({ type: 'expand-folder', id: 'root' });
      void forgetRecent(entry);
      tell(store, `File "${entry.name}" moved to tree view.`, 'success');
    },
    openOutside: (path: string) => void openOutside(path),
  };
}

export type DocumentOpening = ReturnType<typeof documentOpening>;
