// Tree editing: New Folder, New Subfolder, Rename and Delete.
//
// The pure functions below decide where a new folder goes; the operations
// open the dialogs in the store's slot, apply what a confirmed dialog asks
// for, and send the one bridge command an edit may need (moving a file to the
// Trash).

import { errorText, invoke } from '../bridge';
import type { TreeNode } from '../types';
import { newFolderId } from './ids';
import type { PageDialog } from './dialogs';
import { tell, type LibraryStore } from './store';
import { findNodeById, hasRealPath, updateNodeById } from './tree';

export function makeFolder(tree: readonly TreeNode[], name: string): TreeNode {
  return { id: newFolderId(tree), name, type: 'folder', children: [] };
}

/** The folder that holds the node with `id`: null at the top level, undefined when no node has the id. */
export function parentOf(
  nodes: readonly TreeNode[],
  id: string,
  parent: TreeNode | null = null,
): TreeNode | null | undefined {
  for (const node of nodes) {
    if (node.id === id) return parent;
    if (node.children) {
      const found = parentOf(node.children, id, node);
      if (found !== undefined) return found;
    }
  }
  return undefined;
}

export function appendChild(tree: readonly TreeNode[], folderId: string, child: TreeNode): TreeNode[] {
  return updateNodeById(tree, folderId, (node) =>
    node.type === 'folder' ? { ...node, children: [...(node.children ?? []), child] } : node,
  );
}

/**
 * Where New Folder puts a folder: into the selected folder, into the folder
 * that holds the selected file, and at the top level when nothing (or the
 * root folder, or a node that no longer exists) is selected. `parentId` is
 * null for the top level.
 */
export function placeNewFolder(
  tree: readonly TreeNode[],
  selectedId: string | null,
  folder: TreeNode,
): { tree: TreeNode[]; parentId: string | null } {
  let parent: TreeNode | null = null;
  if (selectedId !== null && selectedId !== 'root') {
    const selected = findNodeById(tree, selectedId);
    if (selected?.type === 'folder') parent = selected;
    else if (selected) parent = parentOf(tree, selectedId) ?? null;
  }
  if (!parent) return { tree: [...tree, folder], parentId: null };
  return { tree: appendChild(tree, parent.id, folder), parentId: parent.id };
}

export const TRASH_FAILED = (name: string, error: string) => `Could not move "${name}" to the Trash:\n\n${error}`;

type NameDialog = Extract<PageDialog, { name: string }>;

export function treeEditing(store: LibraryStore) {
  // The open dialog of `kind` with the name typed into it, trimmed; null
  // when that dialog is not open or the name is blank.
  const named = <K extends NameDialog['kind']>(kind: K) => {
    const open = store.get().dialogs.dialog;
    if (open?.kind !== kind) return null;
    const name = open.name.trim();
    return name === '' ? null : { ...(open as Extract<NameDialog, { kind: K }>), name };
  };

  const addFolder = (name: string) => {
    const { tree, selection } = store.get();
    const selectedId = selection?.id ?? null;
    const folder = makeFolder(tree, name);
    console.log('Creating folder:', name, 'Selected node ID:', selectedId);
    const placed = placeNewFolder(tree, selectedId, folder);
    if (placed.parentId === null) {
      console.log('Adding as root-level folder');
      console.log('New tree data (root):', placed.tree);
    } else {
      console.log('Adding to selected folder:', placed.parentId);
      console.log('Found parent folder:', findNodeById(tree, placed.parentId)?.name);
      store.dispatch({ type: 'expand-folder', id: placed.parentId });
      console.log('New tree data (child):', placed.tree);
    }
    store.dispatch({ type: 'replace-tree', tree: placed.tree });
    store.dispatch({ type: 'select', selection: { id: folder.id, type: 'folder' } });
  };

  return {
    askNewFolder: () => store.dispatch({ type: 'open-dialog', dialog: { kind: 'new-folder', name: '' } }),
    askSubfolder: (parent: TreeNode) =>
      store.dispatch({ type: 'open-dialog', dialog: { kind: 'new-subfolder', parent, name: '' } }),
    askRename: (target: TreeNode) =>
      store.dispatch({ type: 'open-dialog', dialog: { kind: 'rename', target, name: target.name } }),
    askDelete: (target: TreeNode) =>
      store.dispatch({ type: 'open-dialog', dialog: { kind: 'delete', target, fromDisk: false } }),

    createFolder() {
      const open = named('new-folder');
      if (!open) return;
      addFolder(open.name);
      store.dispatch({ type: 'close-dialog', kind: 'new-folder' });
    },

    createSubfolder() {
      const open = named('new-subfolder');
      if (!open) return;
      const tree = store.get().tree;
      const folder = makeFolder(tree, open.name);
      store.dispatch({ type: 'replace-tree', tree: appendChild(tree, open.parent.id, folder) });
      store.dispatch({ type: 'expand-folder', id: open.parent.id });
      store.dispatch({ type: 'select', selection: { id: folder.id, type: 'folder' } });
      store.dispatch({ type: 'close-dialog', kind: 'new-subfolder' });
    },

    rename() {
      const open = named('rename');
      if (!open) return;
      store.dispatch({ type: 'rename-node', id: open.target.id, name: open.name });
      store.dispatch({ type: 'close-dialog', kind: 'rename' });
    },

    remove() {
      const open = store.get().dialogs.dialog;
      if (open?.kind !== 'delete') return;
      const { target, fromDisk } = open;
      store.dispatch({ type: 'remove-node', id: target.id });
      if (fromDisk && target.type === 'file' && hasRealPath(target))
        void moveToTrash(target.name, target.filePath, store);
      store.dispatch({ type: 'close-dialog', kind: 'delete' });
    },
  };
}

// The shell checks the path again and refuses anything but a Markdown file;
// the node has already left the library whatever the answer.
async function moveToTrash(name: string, path: string, store: LibraryStore) {
  try {
    await invoke('move_to_trash', { path });
    console.log('🗑️ Moved to the Trash:', path);
  } catch (error) {
    console.error('❌ Error moving to the Trash:', error);
    tell(store, TRASH_FAILED(name, errorText(error)), 'error');
  }
}
