import { useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { chooseMarkdownFiles } from '../library/addingFiles';
import type { DroppedFile } from '../types';
import type { ViewMode } from './ViewSidebar';
import { FileDownloadIcon, FilePlusIcon, FolderPlusIcon } from './icons';
import { DialogLayer, useModalDialog } from './modalDialog';

export interface TreeToolbarProps {
  selectedNodeType?: 'file' | 'folder';
  isRootSelected?: boolean;
  viewMode?: ViewMode;
  onAddFiles?: (files: DroppedFile[]) => void;
  onImportFolder?: () => void;
  onNewFolder?: (name: string) => void;
}

export function TreeToolbar({
  selectedNodeType,
  isRootSelected = false,
  viewMode = 'database',
  onAddFiles,
  onImportFolder,
  onNewFolder,
}: TreeToolbarProps) {
  const [isNewFolderDialogOpen, setIsNewFolderDialogOpen] = useState(false);
  const [newFolderName, setNewFolderName] = useState('');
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
    if (!inLibrary) return;
    setNewFolderName('');
    setIsNewFolderDialogOpen(true);
  };

  const closeNewFolder = () => {
    setIsNewFolderDialogOpen(false);
    setNewFolderName('');
  };

  const createFolder = () => {
    const name = newFolderName.trim();
    if (name === '') return;
    onNewFolder?.(name);
    closeNewFolder();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter') createFolder();
    else if (e.key === 'Escape') closeNewFolder();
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

  // The toolbar rises above the page's dialogs only to show its own: under
  // any other dialog its buttons must stay out of reach.
  return (
    <div className={isNewFolderDialogOpen ? 'tree-toolbar raised' : 'tree-toolbar'}>
      <div className="toolbar-actions">
        {button('Add Files', folderSelected && inLibrary, <FilePlusIcon className="toolbar-icon" />, () => void addFiles())}
        {button('Import', folderSelected && !isRootSelected && inLibrary, <FileDownloadIcon className="toolbar-icon" />, () => {
          if (inLibrary) onImportFolder?.();
        })}
        {button('New Folder', inLibrary, <FolderPlusIcon className="toolbar-icon" />, openNewFolder)}
      </div>
      {isNewFolderDialogOpen && (
        <NewFolderDialog
          name={newFolderName}
          onNameChange={setNewFolderName}
          onKeyDown={onKeyDown}
          onCancel={closeNewFolder}
          onCreate={createFolder}
        />
      )}
    </div>
  );
}

function NewFolderDialog(props: {
  name: string;
  onNameChange: (name: string) => void;
  onKeyDown: (e: KeyboardEvent) => void;
  onCancel: () => void;
  onCreate: () => void;
}) {
  const box = useRef<HTMLDivElement>(null);
  useModalDialog(box, DialogLayer.toolbar);
  return (
    <div className="dialog-overlay">
      <div className="dialog" role="dialog" aria-modal="true" aria-label="New Folder" ref={box} tabIndex={-1}>
        <h3>New Folder</h3>
        <input
          className="dialog-input"
          type="text"
          placeholder="Folder name"
          autoFocus
          value={props.name}
          onChange={(e) => props.onNameChange(e.target.value)}
          onKeyDown={props.onKeyDown}
        />
        <div className="dialog-buttons">
          <button type="button" className="btn-cancel" onClick={props.onCancel}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={props.name.trim() === ''} onClick={props.onCreate}>
            Create
          </button>
        </div>
      </div>
    </div>
  );
}
