// The page's one store: the library tree, the selection, the open folders,
// Recent Files, the shown document, the view and the dialogs.
//
// Every change goes through `nextState`, a pure function; the store applies
// it at once, so that an operation reads the newest state through `get()`
// however many changes came before it in the same event, and a listener
// registered once for the page's life never sees an old render's values.
// React reads the same state through useSyncExternalStore: there is no second
// copy to fall behind.

import { useSyncExternalStore } from 'react';
import type { ArrivingText } from '../document/documentRender';
import type { ShownFile } from '../document/useShownDocument';
import type { NodeType, RecentFile, TreeNode, ViewMode } from '../types';
import { NO_DIALOGS, nextDialogs, type DialogAction, type DialogSlot, type Message } from './dialogs';
import { removeNodeById, renameNode, subtreeIds } from './tree';

export const RECENT_FILES_LIMIT = 50;

export interface Selection {
  id: string;
  type: NodeType;
}

export interface LibraryState {
  tree: TreeNode[];
  selection: Selection | null;
  expanded: ReadonlySet<string>;
  /** Newest first. */
  recent: RecentFile[];
  /** The shown document, with its text in `content`. */
  shown: ShownFile | null;
  /** While a large document is read: its start, shown as `shown`'s text, with the promise of the whole. */
  arriving: ArrivingText | null;
  /** The folder row that a drag from outside the window is over. */
  dropTarget: string | null;
  /** A document handed over from outside, waiting until the library is in place; the newest wins. */
  arrivedPath: string | null;
  view: ViewMode;
  sourceMode: boolean;
  sidebarCollapsed: boolean;
  dialogs: DialogSlot;
}

export type LibraryAction =
  /** A tree a planner made from the newest one. */
  | { type: 'replace-tree'; tree: TreeNode[] }
  /** Renames a node; the shown document follows when it is that node, its arriving text too. */
  | { type: 'rename-node'; id: string; name: string }
  /** Removes a node and everything below it, with a selection or shown document among them. */
  | { type: 'remove-node'; id: string }
  | { type: 'select'; selection: Selection | null }
  | { type: 'toggle-folder'; id: string }
  | { type: 'expand-folder'; id: string }
  | { type: 'replace-recent'; recent: RecentFile[] }
  /** Puts an opened file at the top of Recent Files, once. */
  | { type: 'opened'; entry: RecentFile }
  | { type: 'forget-recent'; filePath: string }
  /** Shows a document (or none); `arriving` only while its start stands for the text. */
  | { type: 'show'; document: ShownFile | null; arriving?: ArrivingText }
  | { type: 'drop-target'; id: string | null }
  | { type: 'arrived'; path: string | null }
  | { type: 'view'; view: ViewMode }
  | { type: 'toggle-source-mode' }
  | { type: 'toggle-sidebar' }
  /** A click on the page's background: nothing selected, nothing shown. */
  | { type: 'clear' }
  | DialogAction;

export function initialState(): LibraryState {
  return {
    tree: [],
    selection: null,
    expanded: new Set(),
    recent: [],
    shown: null,
    arriving: null,
    dropTarget: null,
    arrivedPath: null,
    view: 'database',
    sourceMode: false,
    sidebarCollapsed: false,
    dialogs: NO_DIALOGS,
  };
}

function show(state: LibraryState, document: ShownFile | null, arriving: ArrivingText | null = null): LibraryState {
  if (document === state.shown && arriving === state.arriving) return state;
  return { ...state, shown: document, arriving };
}

export function nextState(state: LibraryState, action: LibraryAction): LibraryState {
  switch (action.type) {
    case 'replace-tree':
      return action.tree === state.tree ? state : { ...state, tree: action.tree };
    case 'rename-node': {
      const { id, name } = action;
      const next = { ...state, tree: renameNode(state.tree, id, name) };
      return state.shown?.id === id ? show(next, { ...state.shown, name }, state.arriving) : next;
    }
    case 'remove-node': {
      // Nothing may go on naming a node that is no longer there.
      const removed = subtreeIds(state.tree, action.id);
      let next: LibraryState = { ...state, tree: removeNodeById(state.tree, action.id) };
      if (state.selection && removed.has(state.selection.id)) next = { ...next, selection: null };
      return state.shown && removed.has(state.shown.id) ? show(next, null) : next;
    }
    case 'select': {
      const { selection } = action;
      if (selection?.id === state.selection?.id && selection?.type === state.selection?.type) return state;
      return { ...state, selection };
    }
    case 'toggle-folder': {
      const expanded = new Set(state.expanded);
      if (!expanded.delete(action.id)) expanded.add(action.id);
      return { ...state, expanded };
    }
    case 'expand-folder':
      return state.expanded.has(action.id) ? state : { ...state, expanded: new Set(state.expanded).add(action.id) };
    case 'replace-recent':
      return { ...state, recent: action.recent };
    case 'opened': {
      const { entry } = action;
      const rest = state.recent.filter((old) => old.filePath !== entry.filePath);
      return { ...state, recent: [entry, ...rest].slice(0, RECENT_FILES_LIMIT) };
    }
    case 'forget-recent':
      return { ...state, recent: state.recent.filter((old) => old.filePath !== action.filePath) };
    case 'show':
      return show(state, action.document, action.arriving);
    case 'drop-target':
      return action.id === state.dropTarget ? state : { ...state, dropTarget: action.id };
    case 'arrived':
      return action.path === state.arrivedPath ? state : { ...state, arrivedPath: action.path };
    case 'view':
      return action.view === state.view ? state : { ...state, view: action.view };
    case 'toggle-source-mode':
      return { ...state, sourceMode: !state.sourceMode };
    case 'toggle-sidebar':
      return { ...state, sidebarCollapsed: !state.sidebarCollapsed };
    case 'clear':
      return { ...show(state, null), selection: null, sourceMode: false };
    default: {
      const dialogs = nextDialogs(state.dialogs, action);
      return dialogs === state.dialogs ? state : { ...state, dialogs };
    }
  }
}

export interface LibraryStore {
  get(): LibraryState;
  dispatch(action: LibraryAction): void;
  subscribe(listener: () => void): () => void;
}

export function createLibraryStore(initial: Partial<LibraryState> = {}): LibraryStore {
  let state: LibraryState = { ...initialState(), ...initial };
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    dispatch(action) {
      const next = nextState(state, action);
      if (next === state) return;
      state = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function useLibraryState(store: LibraryStore): LibraryState {
  return useSyncExternalStore(store.subscribe, store.get);
}

/** Shows a message above whatever dialog is open. */
export function tell(store: LibraryStore, text: string, kind: Message['kind']): void {
  store.dispatch({ type: 'tell', message: { text, kind } });
}
