import { useCallback, useEffect, useRef, useState, type MouseEvent } from 'react';
import { errorText, invoke, listen } from './bridge';
import { setWindowTitle } from './native';
import { enableModernWindowStyle, repositionTrafficLights } from './windowStyle';
import type { MessageKind, RecentFile, TreeNode } from './types';
import type { NodeType } from './library/root';
import { useLibraryPersistence } from './library/persistence';
import { SaveNoticeBar } from './components/SaveNoticeBar';
import { containsPath, fileNameOf, hasRealPath, isMarkdownName, updateTopLevel } from './library/tree';
import { externalDocumentId, movedFileId, recentDocumentId } from './library/ids';
import { isBackgroundClick } from './library/background';
import { useLibraryRoot } from './library/root';
import { useShownDocument } from './document/useShownDocument';
import { loadRendering } from './document/loadRendering';
import { prepareSpareWorker } from './document/conversionWorker';
import { useDocumentActions } from './library/documentActions';
import { useTreeEditing } from './library/editing';
import { useFolderImport } from './library/folderImport';
import { useAddingFiles } from './library/addingFiles';
import { Titlebar, windowTitle } from './components/Titlebar';
import { ViewSidebar, type ViewMode } from './components/ViewSidebar';
import { ResizableSplit } from './components/ResizableSplit';
import { TreeToolbar } from './components/TreeToolbar';
import { FileTree } from './components/FileTree';
import { RecentFilesList } from './components/RecentFilesList';
import { DocumentToolbar } from './components/DocumentToolbar';
import { DocumentView } from './components/DocumentView';
import {
  ConfirmDeleteDialog,
  ImportingDialog,
  ImportOptionsDialog,
  MessageDialog,
  NewSubfolderDialog,
  RenameDialog,
  UnlinkSourceDialog,
} from './components/Dialogs';
import { AboutDialog } from './components/AboutDialog';

const RECENT_FILES_LIMIT = 50;
// Once start-up is over, the page loads the document rendering and prepares
// the conversion for its first use (see warmRenderer and prepareSpareWorker).
const WARM_AFTER_MS = 300;

export function App() {
  const [treeData, setTreeData] = useState<TreeNode[]>([]);
  const [selectedNodeId, setSelectedNodeId] = useState<string | null>(null);
  const [selectedNodeType, setSelectedNodeType] = useState<NodeType | null>(null);
  const shown = useShownDocument();
  const { file: selectedFile, setFile: setSelectedFile, arriving } = shown;
  const [expandedFolders, setExpandedFolders] = useState<Set<string>>(() => new Set());
  const [viewMode, setViewMode] = useState<ViewMode>('database');
  const [isSourceMode, setIsSourceMode] = useState(false);
  const [isSidebarCollapsed, setIsSidebarCollapsed] = useState(false);
  const [recentFiles, setRecentFiles] = useState<RecentFile[]>([]);
  const [pendingFilePath, setPendingFilePath] = useState<string | null>(null);
  const [isAboutOpen, setIsAboutOpen] = useState(false);
  const [isMessageDialogOpen, setIsMessageDialogOpen] = useState(false);
  const [messageText, setMessageText] = useState('');
  const [messageKind, setMessageKind] = useState<MessageKind>('notice');

  // A read that finishes turns the Print item on only while its selection is
  // still the newest of those that set the item, as the document it shows.
  const printTicket = useRef(0);

  const showMessage = useCallback((text: string, kind: MessageKind) => {
    setMessageText(text);
    setMessageKind(kind);
    setIsMessageDialogOpen(true);
  }, []);

  const { loadLibrary, librarySettled, deleteRecentFile, saveNotice } = useLibraryPersistence({
    treeData,
    recentFiles,
    setTreeData,
    setRecentFiles,
    showMessage,
  });

  const setPrintEnabled = (enabled: boolean) => {
    invoke('set_print_enabled', { enabled }).catch((error) =>
      console.error(enabled ? 'Error enabling print menu:' : 'Error disabling print menu:', error),
    );
  };

  const addToRecentFiles = (opened: Pick<TreeNode, 'name' | 'filePath'>) => {
    if (!hasRealPath(opened)) return;
    const entry: RecentFile = { filePath: opened.filePath, name: opened.name, timestamp: Date.now() };
    setRecentFiles((previous) =>
      [entry, ...previous.filter((old) => old.filePath !== entry.filePath)].slice(0, RECENT_FILES_LIMIT),
    );
  };

  const handleFileSelect = async (node: TreeNode) => {
    console.log('📂 handleFileSelect called with node:', node);
    console.log('📂 Node has filePath:', node.filePath);
    console.log('📂 Node has content:', Boolean(node.content));
    setSelectedNodeId(node.id);
    setSelectedNodeType('file');
    const choice = shown.choose();
    const printMark = ++printTicket.current;

    if (hasRealPath(node)) {
      console.log('Loading file from path:', node.filePath);
      const read = await choice.read(node.filePath, node);
      if (read.kind === 'read') {
        console.log('✅ File loaded successfully, length:', read.text.length);
        choice.show({ ...node, content: read.text });
      } else if (read.kind === 'superseded') {
        // A newer selection has the view; this one has nothing to show.
        console.log('Reading given up for a newer selection:', node.filePath);
      } else {
        console.error('❌ Error loading file:', read.error);
        if (node.content) {
          console.log('Using cached content');
          choice.show(node);
        } else {
          window.alert(`Error loading file: ${node.name}\n\n${errorText(read.error)}`);
          choice.show(null);
        }
      }
    } else {
      choice.show(node);
    }

    addToRecentFiles(node);
    if (printTicket.current === printMark) setPrintEnabled(true);
    console.log('File selected:', node.name);
  };

  const handleFolderSelect = (node: TreeNode) => {
    setSelectedNodeId(node.id);
    setSelectedNodeType('folder');
    ++printTicket.current;
    setPrintEnabled(false);
    console.log('Folder selected:', node.name);
  };

  const handleFolderToggle = (id: string) => {
    setExpandedFolders((previous) => {
      const next = new Set(previous);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  };

  const handleRecentFileSelect = async (entry: RecentFile) => {
    const choice = shown.choose();
    const printMark = ++printTicket.current;
    const opened: TreeNode = { id: recentDocumentId(entry.filePath), name: entry.name, type: 'file', filePath: entry.filePath };
    const read = await choice.read(entry.filePath, opened);
    if (read.kind === 'failed') {
      console.error('Error loading recent file:', read.error);
      // What was shown before comes back if the start of this one was shown.
      choice.restore(opened);
      showMessage(`Error loading file: ${entry.name}\n\n${errorText(read.error)}`, 'error');
      return;
    }
    if (read.kind === 'read') choice.show({ ...opened, content: read.text });
    if (printTicket.current !== printMark) return;
    try {
      await invoke('set_print_enabled', { enabled: true });
    } catch (error) {
      console.error('Error enabling print menu:', error);
    }
  };

  const handleDeleteFromRecent = async (entry: RecentFile) => {
    try {
      await deleteRecentFile(entry.filePath);
    } catch (error) {
      console.error('❌ Error deleting from recent files:', error);
      return;
    }
    setRecentFiles((previous) => previous.filter((old) => old.filePath !== entry.filePath));
    console.log('✅ File removed from recent files');
  };

  const handleMoveToTree = (entry: RecentFile) => {
    if (containsPath(treeData, entry.filePath)) {
      showMessage(`File "${entry.name}" already exists in the tree.`, 'notice');
      return;
    }
    setTreeData((previous) => {
      const moved: TreeNode = { id: movedFileId(previous), name: entry.name, type: 'file', filePath: entry.filePath };
      return updateTopLevel(previous, 'root', (root) => ({ ...root, children: [...(root.children ?? []), moved] }));
    });
    setExpandedFolders((previous) => new Set(previous).add('root'));
    void handleDeleteFromRecent(entry);
    showMessage(`File "${entry.name}" moved to tree view.`, 'success');
  };

  const openExternalFile = async (path: string) => {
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
      showMessage(`Error opening file: ${name}\n\n${errorText(read.error)}`, 'error');
      return;
    }
    if (read.kind === 'superseded') {
      // Given up for a newer choice before it was read: it was never opened.
      console.log('Reading given up for a newer selection:', path);
      return;
    }
    const whole: TreeNode = { ...opened, content: read.text };
    addToRecentFiles(whole);
    setViewMode('recent');
    choice.show(whole);
    console.log('✅ External file opened successfully');
  };

  const listenForOpenedFiles = () => {
    console.log('🔧 Setting up file-opened listener...');
    listen<unknown>('file-opened', ({ payload }) => {
      console.log('🎯 FILE-OPENED EVENT RECEIVED!');
      console.log('📂 File opened event received from association:', payload);
      if (typeof payload === 'string' && payload !== '' && isMarkdownName(payload)) {
        console.log('✅ Valid markdown file, setting state:', payload);
        setPendingFilePath(payload);
      } else {
        console.log('❌ Not a markdown file or invalid path:', payload);
      }
    }).then(
      () => console.log('✅ file-opened listener registered'),
      (error) => console.error('❌ Error registering the file-opened listener:', error),
    );
  };

  const checkPendingFiles = async () => {
    try {
      const files = await invoke<unknown>('get_pending_files');
      const paths = Array.isArray(files) ? files.filter((path): path is string => typeof path === 'string') : [];
      if (paths.length > 0) {
        console.log('🎯 App was launched with file(s):', paths);
        setPendingFilePath(paths[0]);
      } else {
        console.log('📋 No launch file detected');
      }
    } catch (error) {
      console.error('Error checking launch file:', error);
    }
  };

  const root = useLibraryRoot({
    treeData,
    setTreeData,
    selectedNodeId,
    setSelectedNodeId,
    selectedNodeType,
    setSelectedNodeType,
    setSelectedFile,
    setExpandedFolders,
    showMessage,
  });
  const { handlePrint, handleSaveAsPDF, handleShowInFinder } = useDocumentActions(selectedFile);
  const editing = useTreeEditing(root);
  const folderImport = useFolderImport(root);
  const { handleAddFiles, dropTargetId } = useAddingFiles(root, {
    openTreeFile: (node) => void handleFileSelect(node),
    openOutsideFile: (path) => void openExternalFile(path),
  });

  const handleToggleSourceMode = () => setIsSourceMode((source) => !source);

  const handleBackgroundClick = (event: MouseEvent) => {
    if (!isBackgroundClick(event.target)) return;
    setSelectedNodeId(null);
    setSelectedNodeType(null);
    setSelectedFile(null);
    setIsSourceMode(false);
  };

  // Runs once for the page's life, also under the development double mount.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    // Not waited for; a failure has already been written to the console.
    enableModernWindowStyle({ cornerRadius: 12, offsetX: -8, offsetY: -4 }).catch(() => {});
    listenForOpenedFiles();
    void loadLibrary()
      .then(checkPendingFiles)
      .then(() =>
        setTimeout(() => {
          // The spare warms on its own thread while the page loads and warms its half.
          prepareSpareWorker();
          loadRendering().then(
            (rendering) => rendering.warmRenderer(),
            (error: unknown) => console.error('Error loading the document rendering:', error),
          );
        }, WARM_AFTER_MS),
      );
  }, []);

  // A path from outside waits until the library is in place, so that the loaded
  // Recent Files list cannot replace the entry that opening it adds.
  useEffect(() => {
    if (pendingFilePath === null || !librarySettled) return;
    console.log('🔄 Processing file from association:', pendingFilePath);
    void openExternalFile(pendingFilePath);
    setPendingFilePath(null);
  }, [pendingFilePath, librarySettled]);

  useEffect(() => {
    // The new title may have moved the window buttons; repositioning never rejects.
    setWindowTitle(windowTitle(selectedFile?.name))
      .then(repositionTrafficLights)
      .catch((error) => console.error('❌ Error setting the window title:', error));
  }, [selectedFile]);

  return (
    <div className="App" onClick={handleBackgroundClick}>
      <div className="app-window">
        <div className="main-container">
          <Titlebar
            fileName={selectedFile?.name}
            isSidebarCollapsed={isSidebarCollapsed}
            onToggleSidebar={() => setIsSidebarCollapsed((collapsed) => !collapsed)}
          />
          <SaveNoticeBar notice={saveNotice} />
          <div className="main-content">
            <ViewSidebar viewMode={viewMode} onViewModeChange={setViewMode} onShowInfo={() => setIsAboutOpen(true)} />
            <ResizableSplit defaultWidth={280} minWidth={200} maxWidth={500} isLeftCollapsed={isSidebarCollapsed}>
              <aside className="tree-pane">
                <TreeToolbar
                  key={viewMode}
                  onNewFolder={editing.handleNewFolder}
                  onAddFiles={handleAddFiles}
                  onImportFolder={folderImport.handleImportFolder}
                  selectedNodeType={selectedNodeType ?? undefined}
                  isRootSelected={selectedNodeId === 'root'}
                  viewMode={viewMode}
                />
                {viewMode === 'database' ? (
                  <FileTree
                    data={treeData}
                    onFileSelect={handleFileSelect}
                    onFolderSelect={handleFolderSelect}
                    onFolderToggle={handleFolderToggle}
                    onRename={editing.handleRename}
                    onDelete={(node) => editing.handleDelete(node, false)}
                    onAddSubfolder={editing.handleAddSubfolder}
                    onShowInFinder={handleShowInFinder}
                    onAddFiles={handleAddFiles}
                    onRefresh={folderImport.handleRefreshImport}
                    onUnlinkSource={folderImport.handleUnlinkSource}
                    selectedNodeId={selectedNodeId ?? undefined}
                    expandedFolders={expandedFolders}
                    dropTargetId={dropTargetId ?? undefined}
                  />
                ) : (
                  <RecentFilesList
                    files={recentFiles}
                    currentFilePath={selectedFile?.filePath}
                    onFileSelect={handleRecentFileSelect}
                    onDeleteFromRecent={handleDeleteFromRecent}
                    onMoveToTree={handleMoveToTree}
                  />
                )}
              </aside>
              <main className="main-view">
                <DocumentToolbar
                  filePath={selectedFile?.filePath}
                  fileName={selectedFile?.name}
                  onShowInFinder={() => handleShowInFinder()}
                  onRename={() => selectedFile && editing.handleRename(selectedFile)}
                  onDelete={() => selectedFile && editing.handleDelete(selectedFile, false)}
                  onToggleSourceMode={handleToggleSourceMode}
                  isSourceMode={isSourceMode}
                  onPrint={handlePrint}
                  onSaveAsPDF={handleSaveAsPDF}
                />
                <DocumentView
                  content={selectedFile?.content}
                  fileName={selectedFile?.name}
                  isSourceMode={isSourceMode}
                  arriving={arriving ?? undefined}
                />
              </main>
            </ResizableSplit>
          </div>
        </div>
      </div>

      {editing.isRenameDialogOpen && (
        <RenameDialog
          value={editing.renameValue}
          onChange={editing.setRenameValue}
          onConfirm={editing.confirmRename}
          onCancel={editing.closeRename}
        />
      )}
      {editing.isNewSubfolderDialogOpen && (
        <NewSubfolderDialog
          value={editing.newSubfolderName}
          onChange={editing.setNewSubfolderName}
          onConfirm={editing.confirmNewSubfolder}
          onCancel={editing.closeNewSubfolder}
        />
      )}
      {editing.isDeleteDialogOpen && editing.deleteTarget && (
        <ConfirmDeleteDialog
          target={editing.deleteTarget}
          deleteFromDisk={editing.deleteFromDisk}
          onDeleteFromDiskChange={editing.setDeleteFromDisk}
          onConfirm={editing.confirmDelete}
          onCancel={editing.closeDelete}
        />
      )}
      {folderImport.isImporting && <ImportingDialog progress={folderImport.importProgress} />}
      {folderImport.isUnlinkDialogOpen && folderImport.unlinkTarget && (
        <UnlinkSourceDialog
          target={folderImport.unlinkTarget}
          onConfirm={folderImport.confirmUnlinkSource}
          onCancel={folderImport.closeUnlink}
        />
      )}
      {folderImport.isImportOptionsOpen && (
        <ImportOptionsDialog
          onImport={folderImport.performImport}
          onCancel={folderImport.cancelImportOptions}
        />
      )}
      {isMessageDialogOpen && (
        <MessageDialog text={messageText} kind={messageKind} onClose={() => setIsMessageDialogOpen(false)} />
      )}
      {isAboutOpen && <AboutDialog onClose={() => setIsAboutOpen(false)} />}
    </div>
  );
}

export default App;
