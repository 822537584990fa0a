import type { MouseEvent } from 'react';
import type { RecentFile } from '../types';
import { useContextMenu } from './useContextMenu';
import { ContextMenu } from './ContextMenu';
import { ClockIcon, FileIcon, FolderOpenIcon, TrashIcon } from './icons';

export interface RecentFilesListProps {
  files: RecentFile[];
  currentFilePath?: string;
  onFileSelect: (file: RecentFile) => void;
  onMoveToTree?: (file: RecentFile) => void;
  onDeleteFromRecent?: (file: RecentFile) => void;
}

export function RecentFilesList({
  files,
  currentFilePath,
  onFileSelect,
  onMoveToTree,
  onDeleteFromRecent,
}: RecentFilesListProps) {
  const [menu, setMenu] = useContextMenu<{ file: RecentFile }>();

  if (files.length === 0) {
    return (
      <div className="recent-files-empty">
        <ClockIcon className="empty-icon" />
        <p>No recent files</p>
        <span>Files you open will appear here</span>
      </div>
    );
  }

  const openMenu = (file: RecentFile) => (e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    setMenu({ file, x: e.clientX, y: e.clientY });
  };

  const choose = (action: (file: RecentFile) => void, file: RecentFile) => () => {
    action(file);
    setMenu(null);
  };

  return (
    <div className="recent-files-list">
      {files.map((file) => (
        <div
          key={file.filePath}
          className={file.filePath === currentFilePath ? 'recent-file-item selected' : 'recent-file-item'}
          onClick={() => onFileSelect(file)}
          onContextMenu={openMenu(file)}
        >
          <FileIcon className="recent-file-icon" />
          <div className="recent-file-content">
            <div className="recent-file-name">{file.name}</div>
          </div>
        </div>
      ))}
      {menu && (
        <ContextMenu x={menu.x} y={menu.y}>
          {onMoveToTree && (
            <>
              <button type="button" className="context-menu-item" onClick={choose(onMoveToTree, menu.file)}>
                <FolderOpenIcon className="context-menu-icon" />
                Move to Tree View
              </button>
              <div className="context-menu-divider" />
            </>
          )}
          {onDeleteFromRecent && (
            <button type="button" className="context-menu-item danger" onClick={choose(onDeleteFromRecent, menu.file)}>
              <TrashIcon className="context-menu-icon" />
              Delete from Recent
            </button>
          )}
        </ContextMenu>
      )}
    </div>
  );
}
