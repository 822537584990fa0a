import { waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { TreeNode } from '../types';
import { folderImport, joinPath, mergeNodes, scanFolder, type DirEntry } from './folderImport';
import { createLibraryStore } from './store';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

const file = (id: string, name: string, filePath = `/disk/${name}`): TreeNode => ({ id, name, type: 'file', filePath });
const folder = (id: string, name: string, children: TreeNode[] = []): TreeNode => ({
  id,
  name,
  type: 'folder',
  children,
});
const shape = (nodes: TreeNode[]): unknown[] =>
  nodes.map((n) => (n.type === 'folder' ? { [n.name + '/']: shape(n.children ?? []) } : n.name));

describe('mergeNodes', () => {
  it.each<[string, TreeNode[], TreeNode[], unknown[]]>([
    [
      'adds new nodes after the existing ones, in walk order',
      [file('x', 'x.md')],
      [file('w1', 'b.md'), file('w2', 'a.md')],
      ['x.md', 'b.md', 'a.md'],
    ],
    [
      'keeps an existing file and drops its walked copy in any letter case',
      [file('x', 'README.md')],
      [file('w', 'readme.md')],
      ['README.md'],
    ],
    [
      'keeps both files whose names differ only in letter case',
      [],
      [file('w1', 'Notes.md'), file('w2', 'notes.md')],
      ['Notes.md', 'notes.md'],
    ],
    [
      'adds nothing twice when walking the same pair again',
      [file('x1', 'Notes.md'), file('x2', 'notes.md')],
      [file('w1', 'Notes.md'), file('w2', 'notes.md')],
      ['Notes.md', 'notes.md'],
    ],
    [
      'adds a new case variant beside an existing file of the other case',
      [file('x', 'notes.md')],
      [file('w1', 'Notes.md'), file('w2', 'notes.md')],
      ['notes.md', 'Notes.md'],
    ],
    [
      'brings back a file the user removed, and adds a renamed one again',
      [file('x', 'Renamed')],
      [file('w1', 'gone.md'), file('w2', 'a.md')],
      ['Renamed', 'gone.md', 'a.md'],
    ],
    [
      'keeps a file and a folder of one name apart',
      [file('x', 'Docs')],
      [folder('w', 'docs', [file('w1', 'a.md')])],
      ['Docs', { 'docs/': ['a.md'] }],
    ],
    [
      'merges folders of one name at any depth',
      [folder('x', 'Docs', [file('x1', 'a.md'), folder('x2', 'sub', [file('x3', 'b.md')])])],
      [folder('w', 'docs', [file('w1', 'a.md'), folder('w2', 'sub', [file('w3', 'b.md'), file('w4', 'c.md')])])],
      [{ 'Docs/': ['a.md', { 'sub/': ['b.md', 'c.md'] }] }],
    ],
  ])('%s', (_case, existing, walked, expected) => {
    const before = JSON.stringify(existing);
    const merged = mergeNodes(existing, walked);
    expect(shape(merged)).toEqual(expected);
    expect(JSON.stringify(existing)).toBe(before);
  });

  it('answers the very list it was given when the walk brings nothing new', () => {
    const existing = [folder('x', 'Docs', [file('x1', 'a.md'), folder('x2', 'sub', [file('x3', 'b.md')])])];
    expect(
      mergeNodes(existing, [folder('w', 'docs', [file('w1', 'A.md'), folder('w2', 'sub', [file('w3', 'b.md')])])]),
    ).toBe(existing);
    expect(mergeNodes(existing, [folder('w', 'Docs', [folder('w2', 'sub', [file('w4', 'c.md')])])])).not.toBe(existing);
  });

  it('keeps the ids, paths and link of what was there', () => {
    const linked = { ...folder('x', 'Docs', [file('x1', 'a.md', '/old/a.md')]), sourcePath: '/old' };
    const [merged] = mergeNodes([linked], [folder('w', 'Docs', [file('w1', 'a.md', '/new/a.md')])]);
    expect(merged).toEqual(linked);
  });
});

describe('scanFolder', () => {
  // A disk as the fs service lists it: folder path -> entries, or an error text.
  const disk: Record<string, DirEntry[] | string> = {
    '/': [
      { name: 'a.MD', isDirectory: false, isFile: true },
      { name: 'sub', isDirectory: true, isFile: false },
      { name: 'link.md', isDirectory: false, isFile: false },
    ],
    '/sub': [{ name: 'b.md', isDirectory: false, isFile: true }],
    '/broken': [{ name: 'locked', isDirectory: true, isFile: false }],
    '/broken/locked': 'Permission denied',
    '/many': Array.from({ length: 12 }, (_, i) => ({ name: `l${i}`, isDirectory: true, isFile: false })),
    ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`/many/l${i}`, `Permission denied: l${i}`])),
  };
  const listed: string[] = [];
  const list = async (path: string) => {
    listed.push(path);
    const entry = disk[path];
    if (entry === undefined || typeof entry === 'string') throw entry ?? `No such folder: ${path}`;
    return entry;
  };

  it('joins paths without doubled slashes', async () => {
    const nodes = await scanFolder('/', { recursive: true, taken: new Set(), verbose: false }, list);
    expect(nodes.map((n) => n.filePath ?? n.children?.map((c) => c.filePath))).toEqual(['/a.MD', ['/sub/b.md']]);
    expect(joinPath('/home/u/', 'x.md')).toBe('/home/u/x.md');
    expect(joinPath('/home/u', 'x.md')).toBe('/home/u/x.md');
  });

  it('ends the whole walk with the error of a folder it cannot list', async () => {
    await expect(scanFolder('/broken', { recursive: true, taken: new Set(), verbose: false }, list)).rejects.toBe(
      'Permission denied',
    );
    await expect(scanFolder('/broken', { recursive: false, taken: new Set(), verbose: false }, list)).resolves.toEqual(
      [],
    );

    // Of many failing subfolders, one real error ends the walk, and listings
    // still waiting for their turn are not asked for.
    listed.length = 0;
    await expect(scanFolder('/many', { recursive: true, taken: new Set(), verbose: false }, list)).rejects.toMatch(
      /^Permission denied: l\d+$/,
    );
    expect(listed.length).toBeLessThan(13);
  });

  it('makes ids of the walk forms that no node of the library has', async () => {
    const taken = new Set(['root']);
    const nodes = await scanFolder('/', { recursive: true, taken, verbose: false }, list);
    expect(nodes[0].id).toMatch(/^file-\d+-0\.\d+/);
    expect(nodes[1].id).toMatch(/^folder-\d+-0\.\d+/);
    expect(taken.size).toBe(4);
  });
});

describe('folder import refusals and errors', () => {
  const linked: TreeNode = { id: 'docs', name: 'docs', type: 'folder', sourcePath: '/disk', children: [] };
  const rootFolder: TreeNode = {
    id: 'root',
    name: 'Quillane',
    type: 'folder',
    sourcePath: '/disk',
    children: [linked],
  };

  // Each case acts on a library that only the operation could change; a
  // refusal or error leaves it untouched, leaves no dialog open, and says
  // why in a message.
  it.each<
    [string, string | null, (operations: ReturnType<typeof folderImport>) => unknown, string, 'notice' | 'error']
  >([
    ['import with nothing selected', null, (ops) => ops.chooseFolder(), 'Please select a folder first', 'notice'],
    [
      'import into the root folder',
      'root',
      (ops) => ops.chooseFolder(),
      'Cannot import into the root folder',
      'notice',
    ],
    [
      'unlink on the root folder',
      'root',
      (ops) => ops.askUnlink(rootFolder),
      'Cannot unlink source on the root folder',
      'notice',
    ],
    [
      'refresh on the root folder',
      'root',
      (ops) => ops.refresh(rootFolder),
      'Cannot refresh import on the root folder',
      'notice',
    ],
    [
      'refresh of a folder that cannot be listed',
      'docs',
      (ops) => ops.refresh(linked),
      'Error refreshing import: Permission denied',
      'error',
    ],
  ])('%s', async (_case, selected, act, text, kind) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const tree = [rootFolder];
    const store = createLibraryStore({ tree, selection: selected === null ? null : { id: selected, type: 'folder' } });
    const told: unknown[] = [];
    const dispatch = store.dispatch;
    store.dispatch = (action) => {
      if (action.type === 'tell') told.push(action.message);
      dispatch(action);
    };
    const list = vi.fn(async () => Promise.reject('Permission denied'));
    act(folderImport(store, list));
    await waitFor(() => expect(told).not.toEqual([]));
    expect(told).toEqual([{ text, kind }]);
    expect(store.get().dialogs.dialog).toBeNull();
    expect(store.get().tree).toBe(tree);
  });
});
