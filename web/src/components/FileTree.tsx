import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import type { DroppedFile, TreeNode } from '../types';
import { useContextMenu } from './useContextMenu';
import { TreeContextMenu } from './TreeContextMenu';
import { TreeRows, type TreeRowHandlers } from './TreeNodeItem';
import { createTreeView, TreeViewContext } from './treeView';

export interface FileTreeProps {
  data: TreeNode[];
  selectedNodeId?: string;
  expandedFolders: ReadonlySet<string>;
  /** The folder row that a drag from outside the window is over. */
  dropTargetId?: string;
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
  const { data, selectedNodeId, expandedFolders, dropTargetId, onCloseContextMenu } = props;
  const [menu, setMenu] = useContextMenu<{ node: TreeNode }>();

  // The rows get handlers that never change and read the newest props when
  // they run, and read the selection and the open folders from the tree view:
  // a change renders only the rows whose node, selection or openness changed.
  const latest = useRef(props);
  const [view] = useState(() => createTreeView({ selectedNodeId, expandedFolders, dropTargetId }));
  useLayoutEffect(() => {
    latest.current = props;
    view.write({ selectedNodeId, expandedFolders, dropTargetId });
  });
  // Long sibling lists mount only the rows near the visible part and follow
  // the scroll box: its scrolling, its size, and the fonts that set the rows'
  // height.
  const scroller = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    view.setScroller(scroller.current);
    // The lists mounted with this tree measure themselves before its first
    // frame; their own layout effects ran before the scroll box was known.
    view.scrolled();
    return () => view.setScroller(null);
  }, [view]);
  useEffect(() => {
    const box = scroller.current;
    if (!box) return;
    // Rows brought into view by a scroll are mounted before the frame that
    // shows the scroll, not a task later.
    const changed = () => flushSync(() => view.scrolled());
    box.addEventListener('scroll', changed, { passive: true });
    const resizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(changed);
    resizes?.observe(box);
    const fonts = document.fonts as FontFaceSet | undefined;
    fonts?.addEventListener('loadingdone', changed);
    return () => {
      box.removeEventListener('scroll', changed);
      resizes?.disconnect();
      fonts?.removeEventListener('loadingdone', changed);
    };
  }, [view]);

  const handlers = useMemo<TreeRowHandlers>(
    () => ({
      onSelect: (node) => {
        const current = latest.current;
        if (node.type === 'file') current.onFileSelect?.(node);
        else current.onFolderSelect?.(node);
        current.onCloseContextMenu?.();
      },
      onFolderToggle: (id) => latest.current.onFolderToggle?.(id),
      onContextMenu: (target, x, y) => setMenu({ node: target, x, y }),
      onAddFiles: (files) => latest.current.onAddFiles?.(files),
    }),
    [setMenu],
  );

  const bind = (action?: (node: TreeNode) => void) => (menu && action ? () => action(menu.node) : undefined);

  return (
    <div className="file-tree" ref={scroller}>
      <TreeViewContext.Provider value={view}>
        <TreeRows nodes={data} handlers={handlers} />
      </TreeViewContext.Provider>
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
