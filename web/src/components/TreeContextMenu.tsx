import type { ReactNode } from 'react';
import type { TreeNode } from '../types';
import { SHOW_IN_FILE_MANAGER } from '../library/documentActions';
import { hasRealPath } from '../library/tree';
import { ContextMenu } from './ContextMenu';
import { FolderIcon, FolderPlusIcon, LinkIcon, PencilSquareIcon, SyncIcon, TrashIcon } from './icons';

export interface TreeContextMenuProps {
  x: number;
  y: number;
  node: TreeNode;
  isRoot?: boolean;
  onClose: () => void;
  onRename?: () => void;
  onDelete?: () => void;
  onAddSubfolder?: () => void;
  onShowInFinder?: () => void;
  onRefresh?: () => void;
  onUnlinkSource?: () => void;
}

export function TreeContextMenu(props: TreeContextMenuProps) {
  const { x, y, node, isRoot = false, onClose } = props;
  const isFolder = node.type === 'folder';
  const isLinked = isFolder && !isRoot && !!node.sourcePath;

  const item = (label: string, icon: ReactNode, action: (() => void) | undefined, danger = false) => (
    <button
      type="button"
      className={danger ? 'context-menu-item danger' : 'context-menu-item'}
      onClick={() => {
        action?.();
        onClose();
      }}
    >
      {icon}
      {label}
    </button>
  );

  return (
    <ContextMenu x={x} y={y}>
      {props.onShowInFinder && hasRealPath(node) && (
        <>
          {item(SHOW_IN_FILE_MANAGER, <FolderIcon className="context-menu-icon" />, props.onShowInFinder)}
          <div className="context-menu-divider" />
        </>
      )}
      {props.onRefresh && isLinked && (
        <>
          {item('Refresh Import', <SyncIcon className="context-menu-icon" />, props.onRefresh)}
          <div className="context-menu-divider" />
        </>
      )}
      {props.onUnlinkSource && isLinked && (
        <>
          {item('Unlink Source', <LinkIcon className="context-menu-icon" />, props.onUnlinkSource)}
          <div className="context-menu-divider" />
        </>
      )}
      {isFolder && item('Add Subfolder', <FolderPlusIcon className="context-menu-icon" />, props.onAddSubfolder)}
      {item('Rename', <PencilSquareIcon className="context-menu-icon" />, props.onRename)}
      {!isRoot && item('Delete', <TrashIcon className="context-menu-icon" />, props.onDelete, true)}
    </ContextMenu>
  );
}
