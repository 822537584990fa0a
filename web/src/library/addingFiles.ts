// Adding files to a library folder: the tree toolbar's Add Files (the system's
// file chooser), files dropped on a folder row by the page's own drag events,
// and files dropped on the window, which the shell reports as its own drag
// events. All of them end in `addFiles`.

import { useEffect, useRef } from 'react';
import { invoke, listen } from '../bridge';
import type { DroppedFile, TreeNode } from '../types';
import { DRAG_DROP, DRAG_ENTER, DRAG_LEAVE, DRAG_OVER } from '../wireNames';
import { newFileId } from './ids';
import { tell, type LibraryStore } from './store';
import { collectIds, findNodeById, isMarkdownName, MARKDOWN_EXTENSIONS, updateNodeById } from './tree';

export const ONLY_MARKDOWN = 'Only Markdown files (.md, .markdown, .mdx, .mdown) can be added';
export const CHOOSE_ONLY_MARKDOWN = 'Please select only Markdown files (.md, .markdown, .mdx, .mdown)';
export const ignoredChoices = (count: number) => `${count} file(s) were ignored because they are not Markdown files.`;

/** The shell's drag events of files dragged onto the window. */
export const DRAG_EVENTS = {
  enter: DRAG_ENTER,
  over: DRAG_OVER,
  drop: DRAG_DROP,
  leave: DRAG_LEAVE,
} as const;

export interface DragPosition {
  x: number;
  y: number;
}

export interface DragOverPayload {
  position?: DragPosition;
}

export interface DropPayload {
  paths?: string[];
  position?: DragPosition;
}

/** The name a dropped path is shown under: after the last "/", else after the last "\", else the path. */
export function droppedName(path: string): string {
  const afterSlash = path.slice(path.lastIndexOf('/') + 1);
  if (afterSlash !== '') return afterSlash;
  const afterBackslash = path.slice(path.lastIndexOf('\\') + 1);
  return afterBackslash !== '' ? afterBackslash : path;
}

/** The folder row at a point of the page, if that is where the pointer is. */
export function folderRowAt(position: DragPosition | undefined): string | null {
  if (!position) return null;
  const row = document.elementFromPoint(position.x, position.y)?.closest<HTMLElement>('[data-node-id]');
  const id = row?.dataset.nodeId;
  return row && row.dataset.nodeType === 'folder' && id ? id : null;
}

export function entriesFromPaths(paths: readonly string[]): DroppedFile[] {
  return paths.map((path) => ({ name: droppedName(path), filePath: path }));
}

export type AddPlan =
  | { kind: 'no-folder' }
  | { kind: 'all-duplicates'; folderId: string; open: TreeNode }
  | { kind: 'add'; folderId: string; tree: TreeNode[]; added: TreeNode[]; skipped: number };

/**
 * What adding `entries` to the folder `folderId` does. Entries whose names,
 * in any letter case, a file directly in the folder already has are skipped;
 * entries are not compared with each other.
 */
export function planAddFiles(tree: readonly TreeNode[], folderId: string, entries: readonly DroppedFile[]): AddPlan {
  const folder = findNodeById(tree, folderId);
  if (!folder || folder.type !== 'folder') return { kind: 'no-folder' };
  const present = new Map<string, TreeNode>();
  for (const child of folder.children ?? []) if (child.type === 'file') present.set(child.name.toLowerCase(), child);

  const fresh: DroppedFile[] = [];
  const duplicates: TreeNode[] = [];
  for (const entry of entries) {
    const existing = present.get(entry.name.toLowerCase());
    if (existing) {
      console.log('Duplicate file found:', entry.name);
      duplicates.push(existing);
    } else {
      fresh.push(entry);
    }
  }
  if (fresh.length === 0 && duplicates.length > 0) return { kind: 'all-duplicates', folderId, open: duplicates[0] };

  const taken = collectIds(tree);
  const added = fresh.map((entry): TreeNode => {
    const node: TreeNode = { id: newFileId(taken), name: entry.name, type: 'file', filePath: entry.filePath };
    taken.add(node.id);
    if (entry.content) node.content = entry.content;
    return node;
  });
  const next = updateNodeById(tree, folderId, (node) =>
    node.type === 'folder' ? { ...node, children: [...(node.children ?? []), ...added] } : node,
  );
  return { kind: 'add', folderId, tree: next, added, skipped: duplicates.length };
}

/**
 * Asks the system's file chooser for Markdown files. Every chosen file comes
 * with its absolute path, so that the library can read it later. Resolves
 * with the entries to add, or null when nothing is to be added.
 */
export async function chooseMarkdownFiles(): Promise<DroppedFile[] | null> {
  const chosen = await invoke<string[] | string | null>('plugin:dialog|open', {
    multiple: true,
    title: 'Add Markdown Files',
    filters: [{ name: 'Markdown', extensions: MARKDOWN_EXTENSIONS.map((ext) => ext.slice(1)) }],
  });
  if (chosen === null || chosen === undefined) return null;
  const paths = Array.isArray(chosen) ? chosen : [chosen];
  const markdown = paths.filter(isMarkdownName);
  if (markdown.length === 0) {
    window.alert(CHOOSE_ONLY_MARKDOWN);
    return null;
  }
  if (markdown.length < paths.length) window.alert(ignoredChoices(paths.length - markdown.length));
  const entries = entriesFromPaths(markdown);
  for (const entry of entries) console.log('File selected:', entry.name, 'Path:', entry.filePath);
  return entries;
}

const OPEN_DELAY_MS = 50;

export interface AddingFilesDeps {
  /** Selects, reads and shows a tree file, as a click on its row does. */
  openTreeFile(node: TreeNode): void;
  /** Shows a file from outside the library and lists it under Recent Files. */
  openOutsideFile(path: string): void;
}

export function useAddingFiles(store: LibraryStore, deps: AddingFilesDeps) {
  const current = useRef(deps);
  current.current = deps;

  const addFiles = (entries: DroppedFile[]) => {
    const selectedId = store.get().selection?.id ?? null;
    console.log('addFiles called with:', entries);
    console.log('selectedNodeId:', selectedId);
    if (selectedId === null) {
      console.log('No folder selected - returning');
      return;
    }
    const plan = planAddFiles(store.get().tree, selectedId, entries);
    if (plan.kind === 'no-folder') {
      tell(store, 'Folder not found', 'error');
      return;
    }
    if (plan.kind === 'all-duplicates') {
      console.log('All files are duplicates, opening first existing file');
      store.dispatch({ type: 'expand-folder', id: plan.folderId });
      setTimeout(() => {
        current.current.openTreeFile(plan.open);
        tell(store, `"${plan.open.name}" already exists and was opened`, 'notice');
      }, OPEN_DELAY_MS);
      return;
    }
    if (plan.skipped > 0) tell(store, `${plan.skipped} file(s) skipped (already exists)`, 'notice');
    console.log('New files to add:', plan.added);
    console.log('Found target folder:', findNodeById(plan.tree, plan.folderId)?.name);
    store.dispatch({ type: 'replace-tree', tree: plan.tree });
    console.log('New tree data:', plan.tree);
    console.log('Expanding folder:', plan.folderId);
    store.dispatch({ type: 'expand-folder', id: plan.folderId });
    const first = plan.added[0];
    if (!first) return;
    setTimeout(() => {
      console.log('Auto-selecting file:', first);
      current.current.openTreeFile(first);
    }, OPEN_DELAY_MS);
  };

  // The folder row a drag from outside is over: it shows as the drop's target
  // while the pointer is on it, and only a drop there goes into it. The
  // selection stays the user's, so a drop elsewhere follows it and not the
  // folders the drag passed on its way.
  const markDropTarget = (id: string | null) => store.dispatch({ type: 'drop-target', id });

  const markFolderUnderDrag = (payload: DragOverPayload | null) => {
    markDropTarget(folderRowAt(payload?.position));
  };

  const endDrag = () => markDropTarget(null);

  const dropFromOutside = (payload: DropPayload | null) => {
    markDropTarget(null);
    const paths = payload?.paths;
    if (!paths || paths.length === 0) return;
    console.log('📦 Files dropped:', paths);
    const markdown = paths.filter(isMarkdownName);
    console.log('📝 Markdown files:', markdown);
    if (markdown.length === 0) {
      tell(store, ONLY_MARKDOWN, 'notice');
      return;
    }
    const folderId = folderRowAt(payload?.position);
    if (folderId !== null) {
      console.log('🎯 Dropped on folder:', folderId);
      store.dispatch({ type: 'select', selection: { id: folderId, type: 'folder' } });
    } else if (store.get().selection?.type !== 'folder') {
      console.log('📂 No folder selected, opening in Recent Files');
      current.current.openOutsideFile(markdown[0]);
      return;
    }
    console.log('📂 Folder selected, adding to tree');
    addFiles(entriesFromPaths(markdown));
  };

  const handlers = useRef({ over: markFolderUnderDrag, drop: dropFromOutside, leave: endDrag });
  handlers.current = { over: markFolderUnderDrag, drop: dropFromOutside, leave: endDrag };

  // Subscribed for the page's life. When the page goes away before a
  // subscription has been confirmed, that one ends as soon as it is.
  useEffect(() => {
    console.log('🔧 Setting up drag-and-drop listeners...');
    let released = false;
    const endings: Array<() => void> = [];
    const subscribe = async () => {
      const subscriptions: Array<[string, (payload: unknown) => void]> = [
        [DRAG_EVENTS.enter, () => {}],
        [DRAG_EVENTS.over, (payload) => handlers.current.over(payload as DragOverPayload | null)],
        [DRAG_EVENTS.drop, (payload) => handlers.current.drop(payload as DropPayload | null)],
        [DRAG_EVENTS.leave, () => handlers.current.leave()],
      ];
      for (const [event, handle] of subscriptions) {
        const end = await listen<unknown>(event, ({ payload }) => handle(payload), 'main');
        if (released) end();
        else endings.push(end);
      }
      if (!released) console.log('✅ Drag-and-drop listeners registered');
    };
    subscribe().catch((error) => console.error('❌ Error setting up drag-and-drop listeners:', error));
    return () => {
      console.log('🧹 Removing drag-and-drop listeners');
      released = true;
      for (const end of endings.splice(0)) end();
    };
  }, []);

  return { addFiles };
}
