import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../types';
import {
  containsPath,
  fileNameOf,
  findNodeById,
  hasRealPath,
  isMarkdownName,
  removeNodeById,
  updateNodeById,
  updateTopLevel,
} from './tree';

// root
// ├── a (folder)
// │   ├── a1.md
// │   └── dup (folder, empty)        <- first "dup" in display order
// ├── dup (file)                     <- second "dup"
// └── b (folder, no children list)
function fixture(): TreeNode[] {
  return [
    {
      id: 'root',
      name: 'Quillane',
      type: 'folder',
      children: [
        {
          id: 'a',
          name: 'a',
          type: 'folder',
          children: [
            { id: 'a1', name: 'a1.md', type: 'file', filePath: '/docs/A1.md' },
            { id: 'dup', name: 'inner', type: 'folder', children: [] },
          ],
        },
        { id: 'dup', name: 'outer', type: 'file', filePath: '/docs/outer.md' },
        { id: 'b', name: 'b', type: 'folder' },
      ],
    },
  ];
}

describe('tree operations', () => {
  it.each([
    ['root', 'Quillane'],
    ['a1', 'a1.md'],
    ['dup', 'inner'], // depth first: a node's children come before its next sibling
    ['missing', undefined],
  ])('findNodeById(%s)', (id, name) => {
    expect(findNodeById(fixture(), id)?.name).toBe(name);
  });

  it('updateNodeById changes every match and copies only the folders on the way', () => {
    const tree = fixture();
    const next = updateNodeById(tree, 'a', (node) => ({ ...node, name: 'renamed' }));
    expect(findNodeById(next, 'a')?.name).toBe('renamed');
    expect(tree[0].children![0].name).toBe('a'); // never in place
    expect(next[0]).not.toBe(tree[0]);
    // Untouched leaves are shared; folders on the way are rebuilt.
    expect(next[0].children![1]).toBe(tree[0].children![1]);
    // Every match at any depth changes, but not the descendants of a match.
    const both = updateNodeById(tree, 'dup', (node) => ({ ...node, name: 'x' }));
    expect(both[0].children![0].children![1].name).toBe('x');
    expect(both[0].children![1].name).toBe('x');
  });

  // Untouched subtrees stay the same objects, so their rows are not drawn
  // again; a change that matches nothing gives back the very list, so that
  // no save pass runs (a shown document from Recent Files is not in the tree).
  it.each([
    ['updateNodeById', (tree: TreeNode[], id: string) => updateNodeById(tree, id, (node) => ({ ...node, name: 'x' }))],
    ['removeNodeById', removeNodeById],
  ])('%s shares every subtree off the way to the change', (_name, edit) => {
    const tree = fixture();
    const next = edit(tree, 'b');
    expect(next[0]).not.toBe(tree[0]);
    expect(next[0].children![0]).toBe(tree[0].children![0]);
    expect(next[0].children![1]).toBe(tree[0].children![1]);
    expect(edit(tree, 'missing')).toBe(tree);
  });

  it('updateTopLevel changes only top-level nodes', () => {
    const tree = fixture();
    expect(updateTopLevel(tree, 'a', (node) => ({ ...node, name: 'x' }))[0]).toBe(tree[0]);
    const next = updateTopLevel(tree, 'root', (node) => ({ ...node, children: [] }));
    expect(next[0].children).toEqual([]);
    expect(tree[0].children).toHaveLength(3);
  });

  it.each([
    ['a', ['dup', 'b']],
    ['a1', ['a', 'dup', 'b']],
    ['dup', ['a', 'b']], // every node with the id goes, with its subtree
    ['missing', ['a', 'dup', 'b']],
  ])('removeNodeById(%s)', (id, remaining) => {
    const tree = fixture();
    const next = removeNodeById(tree, id);
    expect(next[0].children!.map((node) => node.id)).toEqual(remaining);
    expect(tree[0].children).toHaveLength(3);
    // A folder without a children list stays without one.
    expect('children' in next[0].children!.find((node) => node.id === 'b')!).toBe(false);
  });

  it('removeNodeById removes a top-level node', () => {
    expect(removeNodeById(fixture(), 'root')).toEqual([]);
  });

  it.each([
    ['/docs/A1.md', true],
    ['/docs/outer.md', true],
    ['/docs/a1.md', false], // exact, case and all
    ['/docs', false],
  ])('containsPath(%s)', (path, expected) => {
    expect(containsPath(fixture(), path)).toBe(expected);
  });

  it.each([
    [{ name: 'a.md', filePath: '/d/a.md' }, true],
    [{ name: 'a.md', filePath: 'a.md' }, false],
    [{ name: 'a.md', filePath: '' }, false],
    [{ name: 'a.md' }, false],
    [{ name: 'renamed.md', filePath: 'a.md' }, true], // a former name counts as a path
  ])('hasRealPath(%o) is %s', (node, expected) => {
    expect(hasRealPath(node)).toBe(expected);
  });

  it.each([
    ['notes.md', true],
    ['NOTES.MD', true],
    ['a.markdown', true],
    ['a.mdx', true],
    ['a.mdown', true],
    ['notes.md.txt', false],
    ['notes.txt', false],
    ['md', false],
    ['', false],
  ])('isMarkdownName(%s) is %s', (name, expected) => {
    expect(isMarkdownName(name)).toBe(expected);
  });

  it.each([
    ['/home/u/notes.md', 'notes.md'],
    ['notes.md', 'notes.md'],
    ['/home/u/', ''],
  ])('fileNameOf(%s)', (path, expected) => {
    expect(fileNameOf(path)).toBe(expected);
  });
});
