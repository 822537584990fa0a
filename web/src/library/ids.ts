import type { TreeNode } from '../types';
import { collectIds } from './tree';

// The wall clock may repeat a millisecond or step back; ids and Recent Files
// timestamps built from it must not, so every reading is at least one past the
// previous one.
let lastTime = 0;

export function uniqueTime(): number {
  const now = Date.now();
  lastTime = now > lastTime ? now : lastTime + 1;
  return lastTime;
}

// The ids already in use: the tree itself, or a set collected once by a caller
// that issues many ids against the same tree.
export type TakenIds = readonly TreeNode[] | ReadonlySet<string>;

// An id stays free of the ids already in the tree even when the library was
// stored by a run whose clock stood ahead of this one.
function freshId(tree: TakenIds, make: (time: number) => string): string {
  const taken = tree instanceof Set ? tree : collectIds(tree as readonly TreeNode[]);
  for (;;) {
    const id = make(uniqueTime());
    if (!taken.has(id)) return id;
  }
}

export function newFolderId(tree: TakenIds): string {
  return freshId(tree, (t) => `folder-${t}`);
}

export function importedFolderId(tree: TakenIds): string {
  return freshId(tree, (t) => `folder-${t}-${Math.random()}`);
}

export function newFileId(tree: TakenIds): string {
  return freshId(tree, (t) => `file-${t}-${Math.random()}`);
}

export function movedFileId(tree: TakenIds): string {
  return freshId(tree, (t) => `moved-${t}`);
}

// Shown documents never enter the tree, so only the clock keeps them apart.
export function externalDocumentId(): string {
  return `external-${uniqueTime()}`;
}

export function recentDocumentId(filePath: string): string {
  return `recent-${filePath}`;
}
