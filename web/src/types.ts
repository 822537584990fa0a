// Records shared by the page: the library tree, Recent Files and bridge events.

export interface TreeNode {
  id: string;
  name: string;
  type: 'file' | 'folder';
  /** Files only: the file on disk. Missing, empty or equal to `name` means no real path. */
  filePath?: string;
  /** Text of a file without a real path; on the shown document, the text read from disk. */
  content?: string;
  /** Folders only: the disk folder a linked folder was imported from. */
  sourcePath?: string;
  /** Linked folders only; never stored, so a folder without it refreshes recursively. */
  isRecursive?: boolean;
  /** Folders only, in display order. */
  children?: TreeNode[];
}

export interface RecentFile {
  filePath: string;
  name: string;
  /** Milliseconds since the Unix epoch. */
  timestamp: number;
}

export type NodeType = TreeNode['type'];

/** What the tree pane lists: the library, or Recent Files. */
export type ViewMode = 'database' | 'recent';

// A file handed over for the library: a path on disk, or, when the drop came
// without one, the bare name with the text already read.
export interface DroppedFile {
  name: string;
  filePath: string;
  content?: string;
}

// What a message tells the user, stated by whoever raises it: the heading
// follows the kind and is never guessed from the text.
export type MessageKind = 'success' | 'error' | 'notice';

/** What `listen` hands to its handler for every event the native side emits. */
export interface BridgeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

/** The library of a first start, and of a run whose stored library could not be loaded. */
export function defaultTree(): TreeNode[] {
  return [{ id: 'root', name: 'Quillane', type: 'folder', children: [] }];
}

// Frozen, because the page never changes a tree in place: an attempt shows up
// as an error instead of a change shared by every user of the constant.
export const DEFAULT_TREE: TreeNode[] = defaultTree().map((node) => {
  Object.freeze(node.children);
  return Object.freeze(node);
});
Object.freeze(DEFAULT_TREE);
