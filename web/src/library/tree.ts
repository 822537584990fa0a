import type { TreeNode } from '../types';

// Every operation returns a new list and shares the nodes it did not touch:
// only the folders on the way to a change are new, so React draws again just
// those rows, and an operation that changes nothing gives back the very same
// list, which the save pass then leaves alone.

export function findNodeById(nodes: readonly TreeNode[], id: string): TreeNode | undefined {
  for (const node of nodes) {
    if (node.id === id) return node;
    if (node.children) {
      const found = findNodeById(node.children, id);
      if (found) return found;
    }
  }
  return undefined;
}

export function updateNodeById(
  nodes: readonly TreeNode[],
  id: string,
  change: (node: TreeNode) => TreeNode,
): TreeNode[] {
  let changed = false;
  const next = nodes.map((node) => {
    let updated = node;
    if (node.id === id) updated = change(node);
    else if (node.children) {
      const children = updateNodeById(node.children, id, change);
      if (children !== node.children) updated = { ...node, children };
    }
    if (updated !== node) changed = true;
    return updated;
  });
  return changed ? next : (nodes as TreeNode[]);
}

export function updateTopLevel(
  nodes: readonly TreeNode[],
  id: string,
  change: (node: TreeNode) => TreeNode,
): TreeNode[] {
  return nodes.map((node) => (node.id === id ? change(node) : node));
}

export function removeNodeById(nodes: readonly TreeNode[], id: string): TreeNode[] {
  let changed = false;
  const next: TreeNode[] = [];
  for (const node of nodes) {
    if (node.id === id) {
      changed = true;
      continue;
    }
    const children = node.children && removeNodeById(node.children, id);
    if (children !== node.children) {
      changed = true;
      next.push({ ...node, children });
    } else {
      next.push(node);
    }
  }
  return changed ? next : (nodes as TreeNode[]);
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

export function containsPath(nodes: readonly TreeNode[], filePath: string): boolean {
  return nodes.some(
    (node) => node.filePath === filePath || (node.children !== undefined && containsPath(node.children, filePath)),
  );
}

export function collectIds(nodes: readonly TreeNode[], into: Set<string> = new Set()): Set<string> {
  for (const node of nodes) {
    into.add(node.id);
    if (node.children) collectIds(node.children, into);
  }
  return into;
}

// A file that came in without a usable path carries its name as filePath;
// only a path that differs from the name points at a file on disk.
export function hasRealPath(node: { filePath?: string; name: string }): node is { filePath: string; name: string } {
  return typeof node.filePath === 'string' && node.filePath !== '' && node.filePath !== node.name;
}

export const MARKDOWN_EXTENSIONS = ['.md', '.markdown', '.mdx', '.mdown'] as const;

export function isMarkdownName(nameOrPath: string): boolean {
  const lower = nameOrPath.toLowerCase();
  return MARKDOWN_EXTENSIONS.some((ext) => lower.endsWith(ext));
}

export function fileNameOf(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? path : path.slice(slash + 1);
}
