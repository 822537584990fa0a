// What every row of the tree reads for itself: which node is selected and
// which folders are open. The tree writes it once per change and a row renders
// again only when its own answer changes, so that a selection or an opened
// folder in a library of thousands of rows renders two rows, not all of them.
// Long sibling lists also learn from it where the tree is scrolled to.

import { createContext, useContext, useSyncExternalStore } from 'react';

export interface TreeViewState {
  selectedNodeId?: string;
  expandedFolders: ReadonlySet<string>;
  /** The folder row a drag from outside the window is over. */
  dropTargetId?: string;
}

// The part of the tree's scroll box that is on screen, in viewport pixels.
export interface VisibleBand {
  top: number;
  height: number;
}

export interface TreeView {
  read(): TreeViewState;
  write(state: TreeViewState): void;
  subscribe(listener: () => void): () => void;
  /** The tree's scroll box, set by the tree while it is mounted. */
  setScroller(scroller: HTMLElement | null): void;
  visibleBand(): VisibleBand | null;
  /** Called after the tree scrolled, changed size or its fonts changed. */
  watchScrolling(listener: () => void): () => void;
  scrolled(): void;
}

export function createTreeView(initial: TreeViewState): TreeView {
  let state = initial;
  const listeners = new Set<() => void>();
  let scroller: HTMLElement | null = null;
  const scrollWatchers = new Set<() => void>();
  return {
    read: () => state,
    write(next) {
      if (
        next.selectedNodeId === state.selectedNodeId &&
        next.expandedFolders === state.expandedFolders &&
        next.dropTargetId === state.dropTargetId
      ) {
        return;
      }
      state = next;
      for (const listener of listeners) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setScroller(element) {
      scroller = element;
    },
    visibleBand() {
      if (!scroller) return null;
      // Without a layout (a page not shown yet) the window's height stands in.
      return {
        top: scroller.getBoundingClientRect().top + scroller.clientTop,
        height: scroller.clientHeight || window.innerHeight,
      };
    },
    watchScrolling(listener) {
      scrollWatchers.add(listener);
      return () => scrollWatchers.delete(listener);
    },
    scrolled() {
      for (const watcher of scrollWatchers) watcher();
    },
  };
}

export const TreeViewContext = createContext<TreeView | null>(null);

export function useTreeView(): TreeView {
  const view = useContext(TreeViewContext);
  if (!view) throw new Error('tree rows need the tree view of their FileTree');
  return view;
}

export function useIsSelected(id: string): boolean {
  const view = useTreeView();
  return useSyncExternalStore(view.subscribe, () => view.read().selectedNodeId === id);
}

export function useOpenFolders(): ReadonlySet<string> {
  const view = useTreeView();
  return useSyncExternalStore(view.subscribe, () => view.read().expandedFolders);
}

export function useIsOpen(id: string, isFolder: boolean): boolean {
  const view = useTreeView();
  return useSyncExternalStore(view.subscribe, () => isFolder && view.read().expandedFolders.has(id));
}

export function useIsDropTarget(id: string): boolean {
  const view = useTreeView();
  return useSyncExternalStore(view.subscribe, () => view.read().dropTargetId === id);
}
