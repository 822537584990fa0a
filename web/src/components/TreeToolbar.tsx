import type { ReactNode } from 'react';
import type { DroppedFile } from './TreeNodeItem';
import type { ViewMode } from './ViewSidebar';
import { FileDownloadIcon, FilePlusIcon, FolderPlusIcon } from './icons';

export interface TreeToolbarProps {
  selectedNodeType?: 'file' | 'folder';
  isRootSelected?: boolean;
  viewMode?: ViewMode;
  onAddFiles?: (files: DroppedFile[]) => void;
  onImportFolder?: () => void;
  onNewFolder?: (name: string) => void;
}

// Add Files (the file chooser) and the New Folder dialog are built with a later
// change; the buttons already follow their availability.
export function TreeToolbar({ selectedNodeType, isRootSelected = false, viewMode = 'database', onImportFolder }: TreeToolbarProps) {
  const inLibrary = viewMode === 'database';
  const folderSelected = selectedNodeType === 'folder';

  const button = (label: string, available: boolean, icon: ReactNode, onClick?: () => void) => (
    <button
      type="button"
      className={available ? 'toolbar-btn' : 'toolbar-btn disabled'}
      data-tooltip={label}
      aria-label={label}
      disabled={!available}
      onClick={onClick}
    >
      {icon}
    </button>
  );

  return (
    <div className="tree-toolbar">
      <div className="toolbar-actions">
        {button('Add Files', folderSelected && inLibrary, <FilePlusIcon className="toolbar-icon" />)}
        {button('Import', folderSelected && !isRootSelected && inLibrary, <FileDownloadIcon className="toolbar-icon" />, () => {
          if (inLibrary) onImportFolder?.();
        })}
        {button('New Folder', inLibrary, <FolderPlusIcon className="toolbar-icon" />)}
      </div>
    </div>
  );
}
