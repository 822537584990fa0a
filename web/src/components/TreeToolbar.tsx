import type { ReactNode } from 'react';
import { chooseMarkdownFiles } from '../library/addingFiles';
import type { DroppedFile, ViewMode } from '../types';
import { FileDownloadIcon, FilePlusIcon, FolderPlusIcon } from './icons';

export interface TreeToolbarProps {
  selectedNodeType?: 'file' | 'folder';
  isRootSelected?: boolean;
  viewMode?: ViewMode;
  onAddFiles?: (files: DroppedFile[]) => void;
  onImportFolder?: () => void;
  /** Asks for the new folder's name. */
  onNewFolder?: () => void;
}

export function TreeToolbar({
  selectedNodeType,
  isRootSelected = false,
  viewMode = 'database',
  onAddFiles,
  onImportFolder,
  onNewFolder,
}: TreeToolbarProps) {
  const inLibrary = viewMode === 'database';
  const folderSelected = selectedNodeType === 'folder';

  const addFiles = async () => {
    if (!onAddFiles || !folderSelected || !inLibrary) return;
    try {
      const entries = await chooseMarkdownFiles();
      if (!entries) return;
      console.log('Calling onAddFiles with:', entries);
      onAddFiles(entries);
    } catch (error) {
      console.error('Error selecting files:', error);
    }
  };

  const openNewFolder = () => {
    if (inLibrary) onNewFolder?.();
  };

  const button = (label: string, available: boolean, icon: ReactNode, onClick: () => void) => (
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
        {button(
          'Add Files',
          folderSelected && inLibrary,
          <FilePlusIcon className="toolbar-icon" />,
          () => void addFiles(),
        )}
        {button(
          'Import',
          folderSelected && !isRootSelected && inLibrary,
          <FileDownloadIcon className="toolbar-icon" />,
          () => {
            if (inLibrary) onImportFolder?.();
          },
        )}
        {button('New Folder', inLibrary, <FolderPlusIcon className="toolbar-icon" />, openNewFolder)}
      </div>
    </div>
  );
}
