import { useLibrary } from './library/useLibrary';
import { SaveNoticeBar } from './components/SaveNoticeBar';
import { Titlebar, useWindowChrome } from './components/Titlebar';
import { ViewSidebar } from './components/ViewSidebar';
import { ResizableSplit } from './components/ResizableSplit';
import { TreeToolbar } from './components/TreeToolbar';
import { FileTree } from './components/FileTree';
import { RecentFilesList } from './components/RecentFilesList';
import { DocumentToolbar } from './components/DocumentToolbar';
import { DocumentView } from './components/DocumentView';
import { DialogHost } from './components/DialogHost';

export function App() {
  const library = useLibrary();
  const { state, tree, recent, shown, page } = library;
  const shownFile = state.shown;
  useWindowChrome(shownFile?.name);

  return (
    <div className="App" onClick={page.backgroundClick}>
      <div className="app-window">
        <div className="main-container">
          <Titlebar
            fileName={shownFile?.name}
            isSidebarCollapsed={state.sidebarCollapsed}
            onToggleSidebar={page.toggleSidebar}
          />
          <SaveNoticeBar notice={library.saveNotice} />
          <div className="main-content">
            <ViewSidebar viewMode={state.view} onViewModeChange={page.setView} onShowInfo={page.showAbout} />
            <ResizableSplit defaultWidth={280} minWidth={200} maxWidth={500} isLeftCollapsed={state.sidebarCollapsed}>
              <aside className="tree-pane">
                <TreeToolbar
                  onNewFolder={tree.askNewFolder}
                  onAddFiles={tree.addFiles}
                  onImportFolder={tree.chooseImportFolder}
                  selectedNodeType={state.selection?.type}
                  isRootSelected={state.selection?.id === 'root'}
                  viewMode={state.view}
                />
                {state.view === 'database' ? (
                  <FileTree
                    data={state.tree}
                    onFileSelect={tree.selectFile}
                    onFolderSelect={tree.selectFolder}
                    onFolderToggle={tree.toggleFolder}
                    onRename={tree.askRename}
                    onDelete={tree.askDelete}
                    onAddSubfolder={tree.askSubfolder}
                    onShowInFinder={tree.showInFileManager}
                    onAddFiles={tree.addFiles}
                    onRefresh={tree.refresh}
                    onUnlinkSource={tree.askUnlink}
                    selectedNodeId={state.selection?.id}
                    expandedFolders={state.expanded}
                    dropTargetId={state.dropTarget ?? undefined}
                  />
                ) : (
                  <RecentFilesList
                    files={state.recent}
                    currentFilePath={shownFile?.filePath}
                    onFileSelect={recent.open}
                    onDeleteFromRecent={recent.forget}
                    onMoveToTree={recent.moveToTree}
                  />
                )}
              </aside>
              <main className="main-view">
                <DocumentToolbar
                  filePath={shownFile?.filePath}
                  fileName={shownFile?.name}
                  onShowInFinder={shown.showInFileManager}
                  onRename={shown.askRename}
                  onDelete={shown.askDelete}
                  onToggleSourceMode={shown.toggleSourceMode}
                  isSourceMode={state.sourceMode}
                  onPrint={shown.print}
                  onSaveAsPDF={shown.saveAsPdf}
                />
                <DocumentView
                  content={shownFile?.content}
                  fileName={shownFile?.name}
                  isSourceMode={state.sourceMode}
                  arriving={state.arriving ?? undefined}
                />
              </main>
            </ResizableSplit>
          </div>
        </div>
      </div>
      <DialogHost dialogs={state.dialogs} answers={library.answers} />
    </div>
  );
}

export default App;
