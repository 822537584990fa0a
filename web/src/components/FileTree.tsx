import { useLayoutEffect, useMemo, useRef } from 'react';
import type { TreeNode } from '../types';
import { useContextMenu } from './useContextMenu';
import { TreeContextMenu } from './TreeContextMenu';
import { TreeNodeItem, type DroppedFile } from './TreeNodeItem';

export interface FileTreeProps {
  data: TreeNode[];
  selectedNodeId?: string;
  expandedFolders: ReadonlySet<string>;
  onFileSelect?: (node: TreeNode) => void;
  onFolderSelect?: (node: TreeNode) => void;
  onFolderToggle?: (id: string) => void;
  onRename?: (node: TreeNode) => void;
  onDelete?: (node: TreeNode, fromDisk: boolean) => void;
  onAddSubfolder?: (node: TreeNode) => void;
  onShowInFinder?: (node: TreeNode) => void;
  onRefresh?: (node: TreeNode) => void;
  onUnlinkSource?: (node: TreeNode) => void;
  onAddFiles?: (files: DroppedFile[]) => void;
  onCloseContextMenu?: () => void;
}

export function FileTree(props: FileTreeProps) {
  const { data, selectedNodeId, expandedFolders, onCloseContextMenu } = props;
  const [menu, setMenu] = useContextMenu<{ node: TreeNode }>();

  // The rows get handlers that never change and read the newest props when
  // they run, so that a row whose node, selection and expansion are unchanged
  // is not rendered again when the tree around it changes.
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const rowHandlers = useMemo(
    () => ({
      onSelect: (node: TreeNode) => {
        const current = latest.current;
        if (node.type === 'file') current.onFileSelect?.(node);
        else current.onFolderSelect?.(node);
        current.onCloseContextMenu?.();
      },
      onFolderToggle: (id: string) => latest.current.onFolderToggle?.(id),
      onContextMenu: (target: TreeNode, x: number, y: number) => setMenu({ node: target, x, y }),
      onAddFiles: (files: DroppedFile[]) => latest.current.onAddFiles?.(files),
    }),
    [setMenu],
  );

  const bind = (action?: (node: TreeNode) => void) => (menu && action ? () => action(menu.node) : undefined);

  return (
    <div className="file-tree">
      {data.map((node) => (
        <TreeNodeItem
          key={node.id}
          node={node}
          isSelected={node.id === selectedNodeId}
          selectedNodeId={selectedNodeId}
          expandedFolders={expandedFolders}
          {...rowHandlers}
        />
      ))}
      {menu && (
        <TreeContextMenu
          x={menu.x}
          y={menu.y}
          node={menu.node}
          isRoot={menu.node.id === 'root'}
          onClose={() => {
            onCloseContextMenu?.();
            setMenu(null);
          }}
          onRename={bind(props.onRename)}
          onDelete={props.onDelete ? () => props.onDelete?.(menu.node, false) : undefined}
          onAddSubfolder={bind(props.onAddSubfolder)}
          onShowInFinder={() => props.onShowInFinder?.(menu.node)}
          onRefresh={() => props.onRefresh?.(menu.node)}
          onUnlinkSource={() => props.onUnlinkSource?.(menu.node)}
        />
      )}
    </div>
  );
}
