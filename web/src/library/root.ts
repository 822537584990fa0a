// What the library's operations see of the root component's state.
//
// The getters read the newest state, not the state of the render that made a
// handler: imports finish after other changes, and the drop listeners are
// registered once for the page's life. `commitTree` makes the new tree the
// newest at once, so that two changes within one event never lose each other.

import { useRef, type Dispatch, type SetStateAction } from 'react';
import type { MessageKind, TreeNode } from '../types';

export type NodeType = TreeNode['type'];

export interface Selection {
  id: string | null;
  type: NodeType | null;
}

export interface LibraryRoot {
  tree(): TreeNode[];
  commitTree(next: TreeNode[]): void;
  selection(): Selection;
  select(id: string | null, type: NodeType | null): void;
  setShownDocument: Dispatch<SetStateAction<TreeNode | null>>;
  expandFolder(id: string): void;
  showMessage(text: string, kind: MessageKind): void;
}

export interface RootState {
  treeData: TreeNode[];
  setTreeData: Dispatch<SetStateAction<TreeNode[]>>;
  selectedNodeId: string | null;
  setSelectedNodeId: Dispatch<SetStateAction<string | null>>;
  selectedNodeType: NodeType | null;
  setSelectedNodeType: Dispatch<SetStateAction<NodeType | null>>;
  setSelectedFile: Dispatch<SetStateAction<TreeNode | null>>;
  setExpandedFolders: Dispatch<SetStateAction<Set<string>>>;
  showMessage(text: string, kind: MessageKind): void;
}

export function useLibraryRoot(state: RootState): LibraryRoot {
  const tree = useRef(state.treeData);
  const selection = useRef<Selection>({ id: state.selectedNodeId, type: state.selectedNodeType });
  const latest = useRef(state);
  // A render brings what React holds; between renders the refs run ahead with
  // what this page has just set.
  const rendered = useRef({ tree: state.treeData, id: state.selectedNodeId, type: state.selectedNodeType });
  if (rendered.current.tree !== state.treeData) tree.current = state.treeData;
  if (rendered.current.id !== state.selectedNodeId || rendered.current.type !== state.selectedNodeType) {
    selection.current = { id: state.selectedNodeId, type: state.selectedNodeType };
  }
  rendered.current = { tree: state.treeData, id: state.selectedNodeId, type: state.selectedNodeType };
  latest.current = state;

  const root = useRef<LibraryRoot | null>(null);
  if (!root.current) {
    root.current = {
      tree: () => tree.current,
      commitTree: (next) => {
        tree.current = next;
        latest.current.setTreeData(next);
      },
      selection: () => selection.current,
      select: (id, type) => {
        selection.current = { id, type };
        latest.current.setSelectedNodeId(id);
        latest.current.setSelectedNodeType(type);
      },
      setShownDocument: (value) => latest.current.setSelectedFile(value),
      expandFolder: (id) =>
        latest.current.setExpandedFolders((previous) => (previous.has(id) ? previous : new Set(previous).add(id))),
      showMessage: (text, kind) => latest.current.showMessage(text, kind),
    };
  }
  return root.current;
}
