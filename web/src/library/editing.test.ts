import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../types';
import { placeNewFolder } from './editing';
import { removeNodeById, renameNode, subtreeIds } from './tree';

// root
// ├── docs (folder)
// │   ├── a.md
// │   └── deep (folder)
// │       └── b.md
// top.md (top level, beside root)
function library(): TreeNode[] {
  return [
    {
      id: 'root',
      name: 'Quillane',
      type: 'folder',
      children: [
        {
          id: 'docs',
          name: 'docs',
          type: 'folder',
          children: [
            { id: 'a', name: 'a.md', type: 'file', filePath: '/d/a.md' },
            {
              id: 'deep',
              name: 'deep',
              type: 'folder',
              children: [{ id: 'b', name: 'b.md', type: 'file', filePath: '/d/b.md' }],
            },
          ],
        },
      ],
    },
    { id: 'top', name: 'top.md', type: 'file', filePath: '/d/top.md' },
  ];
}

const folder: TreeNode = { id: 'new', name: 'New', type: 'folder', children: [] };
const childIds = (tree: TreeNode[], id: string | null): string[] => {
  const find = (nodes: TreeNode[]): TreeNode | undefined =>
    nodes.reduce<TreeNode | undefined>(
      (hit, n) => hit ?? (n.id === id ? n : n.children && find(n.children)),
      undefined,
    );
  return (id === null ? tree : (find(tree)?.children ?? [])).map((n) => n.id);
};

describe('placeNewFolder', () => {
  it.each([
    ['nothing selected', null, null],
    ['the root folder selected', 'root', null],
    ['a folder selected', 'deep', 'deep'],
    ['a file in a folder selected', 'a', 'docs'],
    ['a file at the top level selected', 'top', null],
    ['a selection that names no node', 'gone', null],
  ])('with %s', (_case, selected, parent) => {
    const tree = library();
    const placed = placeNewFolder(tree, selected, folder);
    expect(placed.parentId).toBe(parent);
    expect(childIds(placed.tree, parent).at(-1)).toBe('new');
    // Exactly one new node, and the input is left as it was.
    expect(JSON.stringify(placed.tree).split('"new"')).toHaveLength(2);
    expect(tree).toEqual(library());
  });
});

describe('removing a subtree', () => {
  it.each([
    ['a file', 'a', ['a']],
    ['a folder with everything below it', 'docs', ['docs', 'a', 'deep', 'b']],
    ['a document that is not in the tree', 'external-1', ['external-1']],
  ])('%s', (_case, id, ids) => {
    const tree = library();
    expect([...subtreeIds(tree, id)].sort()).toEqual([...ids].sort());
    const left = JSON.stringify(removeNodeById(tree, id));
    for (const removed of ids) expect(left).not.toContain(`"id":"${removed}"`);
    expect(left).toContain('"id":"root"');
  });
});

describe('renameNode', () => {
  it('renames the node at any depth and keeps its path, id and children', () => {
    const renamed = renameNode(library(), 'deep', 'Deeper');
    const deep = renamed[0].children![0].children![1];
    expect(deep).toEqual({ ...library()[0].children![0].children![1], name: 'Deeper' });
    expect(renameNode(library(), 'b', 'x.md')[0].children![0].children![1].children![0]).toEqual({
      id: 'b',
      name: 'x.md',
      type: 'file',
      filePath: '/d/b.md',
    });
  });
});
