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

  const select = (node: TreeNode) => {
    if (node.type === 'file') props.onFileSelect?.(node);
    else props.onFolderSelect?.(node);
    onCloseContextMenu?.();
  };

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
          onSelect={select}
          onFolderToggle={(id) => props.onFolderToggle?.(id)}
          onContextMenu={(target, x, y) => setMenu({ node: target, x, y })}
          onAddFiles={props.onAddFiles}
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
