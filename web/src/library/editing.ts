// Tree editing: New Folder, New Subfolder, Rename and Delete.
//
// The pure functions below decide what an edit does to the tree; the hook
// binds them to the root's state, opens and closes the three dialogs and
// sends the one bridge command an edit may need (moving a file to the Trash).

import { useState } from 'react';
import { errorText, invoke } from '../bridge';
import type { TreeNode } from '../types';
import { newFolderId } from './ids';
import type { LibraryRoot } from './root';
import { findNodeById, hasRealPath, removeNodeById, updateNodeById } from './tree';

export function makeFolder(tree: readonly TreeNode[], name: string): TreeNode {
  return { id: newFolderId(tree), name, type: 'folder', children: [] };
}

/** The folder that holds the node with `id`: null at the top level, undefined when no node has the id. */
export function parentOf(nodes: readonly TreeNode[], id: string, parent: TreeNode | null = null): TreeNode | null | undefined {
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

export function renameNode(tree: readonly TreeNode[], id: string, name: string): TreeNode[] {
  return updateNodeById(tree, id, (node) => ({ ...node, name }));
}

/** The ids of the node with `id` and of everything below it. */
export function subtreeIds(tree: readonly TreeNode[], id: string): Set<string> {
  const ids = new Set<string>();
  const collect = (node: TreeNode) => {
    ids.add(node.id);
    node.children?.forEach(collect);
  };
  const node = findNodeById(tree, id);
  if (node) collect(node);
  else ids.add(id);
  return ids;
}

export const TRASH_FAILED = (name: string, error: string) => `Could not move "${name}" to the Trash:\n\n${error}`;

export function useTreeEditing(root: LibraryRoot) {
  const [isRenameDialogOpen, setIsRenameDialogOpen] = useState(false);
  const [renameTarget, setRenameTarget] = useState<TreeNode | null>(null);
  const [renameValue, setRenameValue] = useState('');
  const [isNewSubfolderDialogOpen, setIsNewSubfolderDialogOpen] = useState(false);
  const [newSubfolderParent, setNewSubfolderParent] = useState<TreeNode | null>(null);
  const [newSubfolderName, setNewSubfolderName] = useState('');
  const [isDeleteDialogOpen, setIsDeleteDialogOpen] = useState(false);
  const [deleteTarget, setDeleteTarget] = useState<TreeNode | null>(null);
  const [deleteFromDisk, setDeleteFromDisk] = useState(false);

  const handleNewFolder = (name: string) => {
    const tree = root.tree();
    const { id: selectedId } = root.selection();
    const folder = makeFolder(tree, name);
    console.log('Creating folder:', name, 'Selected node ID:', selectedId);
    const placed = placeNewFolder(tree, selectedId, folder);
    if (placed.parentId === null) {
      console.log('Adding as root-level folder');
      console.log('New tree data (root):', placed.tree);
    } else {
      console.log('Adding to selected folder:', placed.parentId);
      console.log('Found parent folder:', findNodeById(tree, placed.parentId)?.name);
      root.expandFolder(placed.parentId);
      console.log('New tree data (child):', placed.tree);
    }
    root.commitTree(placed.tree);
    root.select(folder.id, 'folder');
  };

  const handleAddSubfolder = (folder: TreeNode) => {
    setNewSubfolderParent(folder);
    setNewSubfolderName('');
    setIsNewSubfolderDialogOpen(true);
  };

  const closeNewSubfolder = () => {
    setIsNewSubfolderDialogOpen(false);
    setNewSubfolderParent(null);
    setNewSubfolderName('');
  };

  const confirmNewSubfolder = () => {
    const name = newSubfolderName.trim();
    if (!newSubfolderParent || name === '') return;
    const tree = root.tree();
    const folder = makeFolder(tree, name);
    root.commitTree(appendChild(tree, newSubfolderParent.id, folder));
    root.expandFolder(newSubfolderParent.id);
    root.select(folder.id, 'folder');
    closeNewSubfolder();
  };

  const handleRename = (node: TreeNode) => {
    setRenameTarget(node);
    setRenameValue(node.name);
    setIsRenameDialogOpen(true);
  };

  const closeRename = () => {
    setIsRenameDialogOpen(false);
    setRenameTarget(null);
    setRenameValue('');
  };

  const confirmRename = () => {
    const name = renameValue.trim();
    if (!renameTarget || name === '') return;
    root.commitTree(renameNode(root.tree(), renameTarget.id, name));
    const targetId = renameTarget.id;
    root.setShownDocument((shown) => (shown && shown.id === targetId ? { ...shown, name } : shown));
    closeRename();
  };

  const handleDelete = (node: TreeNode, fromDisk = false) => {
    setDeleteTarget(node);
    setDeleteFromDisk(fromDisk);
    setIsDeleteDialogOpen(true);
  };

  const closeDelete = () => {
    setIsDeleteDialogOpen(false);
    setDeleteTarget(null);
    setDeleteFromDisk(false);
  };

  const confirmDelete = () => {
    if (!deleteTarget) return;
    const target = deleteTarget;
    const tree = root.tree();
    // A selection or a shown document inside a removed folder goes with it, so
    // that nothing names a node that is no longer there.
    const removed = subtreeIds(tree, target.id);
    root.commitTree(removeNodeById(tree, target.id));
    root.setShownDocument((shown) => (shown && removed.has(shown.id) ? null : shown));
    const { id: selectedId } = root.selection();
    if (selectedId !== null && removed.has(selectedId)) root.select(null, null);
    if (deleteFromDisk && target.type === 'file' && hasRealPath(target)) void moveToTrash(target.name, target.filePath, root);
    closeDelete();
  };

  return {
    handleNewFolder,
    handleAddSubfolder,
    confirmNewSubfolder,
    closeNewSubfolder,
    handleRename,
    confirmRename,
    closeRename,
    handleDelete,
    confirmDelete,
    closeDelete,
    isRenameDialogOpen,
    renameValue,
    setRenameValue,
    isNewSubfolderDialogOpen,
    newSubfolderName,
    setNewSubfolderName,
    isDeleteDialogOpen,
    deleteTarget,
    deleteFromDisk,
    setDeleteFromDisk,
  };
}

// The shell checks the path again and refuses anything but a Markdown file;
// the node has already left the library whatever the answer.
async function moveToTrash(name: string, path: string, root: LibraryRoot) {
  try {
    await invoke('move_to_trash', { path });
    console.log('🗑️ Moved to the Trash:', path);
  } catch (error) {
    console.error('❌ Error moving to the Trash:', error);
    root.showMessage(TRASH_FAILED(name, errorText(error)), 'error');
  }
}
