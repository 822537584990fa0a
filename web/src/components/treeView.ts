// What every row of the tree reads for itself: which node is selected and
// which folders are open. The tree writes it once per change and a row renders
// again only when its own answer changes, so that a selection or an opened
// folder in a library of thousands of rows renders two rows, not all of them.

import { createContext, useContext, useSyncExternalStore } from 'react';

export interface TreeViewState {
  selectedNodeId?: string;
  expandedFolders: ReadonlySet<string>;
}

export interface TreeView {
  read(): TreeViewState;
  write(state: TreeViewState): void;
  subscribe(listener: () => void): () => void;
}

export function createTreeView(initial: TreeViewState): TreeView {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    read: () => state,
    write(next) {
      if (next.selectedNodeId === state.selectedNodeId && next.expandedFolders === state.expandedFolders) return;
      state = next;
      for (const listener of listeners) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export const TreeViewContext = createContext<TreeView | null>(null);

function useTreeView(): TreeView {
  const view = useContext(TreeViewContext);
  if (!view) throw new Error('tree rows need the tree view of their FileTree');
  return view;
}

export function useIsSelected(id: string): boolean {
  const view = useTreeView();
  return useSyncExternalStore(view.subscribe, () => view.read().selectedNodeId === id);
}

export function useIsOpen(id: string, isFolder: boolean): boolean {
  const view = useTreeView();
  return useSyncExternalStore(view.subscribe, () => isFolder && view.read().expandedFolders.has(id));
}
