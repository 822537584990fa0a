import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge } from './test/fakeBridge';
import { SqlHarness } from './test/sqlHarness';
import type { TreeNode } from './types';

type Db = typeof import('./db');

let bridge: FakeBridge;
let sql: SqlHarness;
let db: Db;

beforeEach(async () => {
  // A fresh module per test: the connection handle is module state.
  vi.resetModules();
  db = await import('./db');
  bridge = new FakeBridge().install();
  sql = await SqlHarness.open();
  sql.attach(bridge);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});

function chain(depth: number): TreeNode[] {
  let node: TreeNode = { id: `n${depth}`, name: `level ${depth}`, type: 'folder', children: [] };
  for (let level = depth - 1; level > 0; level--) {
    node = { id: `n${level}`, name: `level ${level}`, type: 'folder', children: [node] };
  }
  return [node];
}

// Ids and names sort differently from the display order, so only stored
// positions can bring the order back.
const library: TreeNode[] = [
  {
    id: 'root',
    name: 'Quillane',
    type: 'folder',
    children: [
      {
        id: 'z-linked',
        name: 'Linked',
        type: 'folder',
        sourcePath: '/home/ann/docs',
        isRecursive: false,
        children: [
          { id: 'm-file', name: 'b.md', type: 'file', filePath: '/home/ann/docs/b.md' },
          { id: 'a-file', name: 'a.md', type: 'file', filePath: '/home/ann/docs/a.md' },
        ],
      },
      { id: 'b-carried', name: 'notes.md', type: 'file', filePath: 'notes.md', content: '# Notes' },
      { id: 'c-blank', name: 'blank.md', type: 'file', filePath: '', content: '' },
      { id: 'a-empty', name: 'Empty', type: 'folder' },
    ],
  },
  { id: 'a-second', name: 'Second', type: 'folder', children: [] },
];

// The same library as it comes back: empty texts and isRecursive are gone,
// every folder has a list.
const loadedLibrary: TreeNode[] = [
  {
    id: 'root',
    name: 'Quillane',
    type: 'folder',
    children: [
      {
        id: 'z-linked',
        name: 'Linked',
        type: 'folder',
        sourcePath: '/home/ann/docs',
        children: [
          { id: 'm-file', name: 'b.md', type: 'file', filePath: '/home/ann/docs/b.md' },
          { id: 'a-file', name: 'a.md', type: 'file', filePath: '/home/ann/docs/a.md' },
        ],
      },
      { id: 'b-carried', name: 'notes.md', type: 'file', filePath: 'notes.md', content: '# Notes' },
      { id: 'c-blank', name: 'blank.md', type: 'file' },
      { id: 'a-empty', name: 'Empty', type: 'folder', children: [] },
    ],
  },
  { id: 'a-second', name: 'Second', type: 'folder', children: [] },
];

describe('tree rows', () => {
  it.each([
    [
      'saveTreeNode per top-level node',
      async (nodes: TreeNode[]) => {
        for (const [index, node] of nodes.entries()) await db.saveTreeNode(node, null, index);
      },
    ],
    ['replaceTree', (nodes: TreeNode[]) => db.replaceTree(nodes)],
  ])('round trip through %s keeps names, types, paths and order', async (_, save) => {
    await save(library);

    expect(await db.loadTreeNodes()).toStrictEqual(loadedLibrary);
    expect(sql.rows("SELECT file_path, content, parent_id, position FROM tree_nodes WHERE id = 'c-blank'")).toEqual([
      { file_path: null, content: null, parent_id: 'root', position: 2 },
    ]);
  });

  it('gives a file no children even when rows name it as their parent', async () => {
    await db.saveTreeNode({ id: 'f', name: 'f.md', type: 'file', filePath: '/f.md' });
    sql.db.run("INSERT INTO tree_nodes (id, name, type, parent_id) VALUES ('stray', 'stray.md', 'file', 'f')");

    expect(await db.loadTreeNodes()).toStrictEqual([{ id: 'f', name: 'f.md', type: 'file', filePath: '/f.md' }]);
  });

  it('replaces the stored subtree when a folder is saved again', async () => {
    const file = (id: string): TreeNode => ({ id, name: `${id}.md`, type: 'file', filePath: `/${id}.md` });
    await db.saveTreeNode({ id: 'f', name: 'F', type: 'folder', children: [file('x'), file('y')] });
    await db.saveTreeNode({ id: 'f', name: 'F', type: 'folder', children: [file('y')] });

    expect(sql.rows('SELECT id FROM tree_nodes ORDER BY id')).toEqual([{ id: 'f' }, { id: 'y' }]);
  });

  it('replaceTree leaves the previous library whole when a row fails', async () => {
    await db.replaceTree(library);
    const broken: TreeNode[] = [
      {
        id: 'root',
        name: 'Quillane',
        type: 'folder',
        children: [
          { id: 'ok', name: 'ok.md', type: 'file', filePath: '/ok.md' },
          { id: 'bad', name: 'bad', type: 'link' as 'file' },
          { id: 'after', name: 'after.md', type: 'file', filePath: '/after.md' },
        ],
      },
    ];

    await expect(db.replaceTree(broken)).rejects.toMatch(/CHECK constraint failed/);
    expect(await db.loadTreeNodes()).toStrictEqual(loadedLibrary);
    // The connection is usable for the next pass.
    await db.replaceTree([{ id: 'root', name: 'Quillane', type: 'folder', children: [] }]);
    expect(sql.rows('SELECT id FROM tree_nodes')).toEqual([{ id: 'root' }]);
  });

  it('replaceTree replaces a tree deeper than the trigger depth limit', async () => {
    await db.replaceTree(chain(1100));
    expect(sql.rows('SELECT count(*) AS n FROM tree_nodes')).toEqual([{ n: 1100 }]);

    await db.replaceTree(chain(3));

    expect(await db.loadTreeNodes()).toStrictEqual(chain(3));
  });
});

describe('recent files', () => {
  it('upserts by path: the first name stays, the time and count move on', async () => {
    await db.addRecentFile({ filePath: '/a.md', name: 'a.md', timestamp: 1000 });
    await db.addRecentFile({ filePath: '/a.md', name: 'renamed.md', timestamp: 2000 });

    expect(sql.rows('SELECT name, timestamp, access_count FROM recent_files')).toEqual([
      { name: 'a.md', timestamp: 2000, access_count: 2 },
    ]);
    expect(await db.loadRecentFiles()).toEqual([{ filePath: '/a.md', name: 'a.md', timestamp: 2000 }]);
  });

  it('loads the 50 newest, newest first, and deletes by path', async () => {
    // Inserted out of time order, so the query's ORDER BY is what sorts them.
    const times = Array.from({ length: 60 }, (_, i) => ((i * 37) % 60) + 1);
    await db.addRecentFiles(times.map((t) => ({ filePath: `/f${t}.md`, name: `f${t}.md`, timestamp: t })));

    const loaded = await db.loadRecentFiles();
    expect(loaded.map((file) => file.timestamp)).toEqual(Array.from({ length: 50 }, (_, i) => 60 - i));
    expect(loaded[0]).toEqual({ filePath: '/f60.md', name: 'f60.md', timestamp: 60 });

    await db.deleteRecentFile('/f60.md');
    expect((await db.loadRecentFiles(1))[0].filePath).toBe('/f59.md');
  });
});

describe('initDatabase', () => {
  it('opens once for concurrent callers and retries after a failed open', async () => {
    const log = vi.mocked(console.log);
    let refuse = true;
    bridge.on('plugin:sql|load', (args) => {
      if (refuse) throw 'unable to open database file';
      return `handle:${String(args.db)}`;
    });

    await expect(db.initDatabase()).rejects.toBe('unable to open database file');
    refuse = false;
    const handles = await Promise.all([db.initDatabase(), db.initDatabase(), db.loadRecentFiles()]);

    expect(handles.slice(0, 2)).toEqual(['handle:sqlite:quillane.db', 'handle:sqlite:quillane.db']);
    expect(bridge.calls.filter((call) => call.cmd === 'plugin:sql|load')).toHaveLength(2);
    expect(bridge.calls.find((call) => call.cmd === 'plugin:sql|select')?.args.db).toBe('handle:sqlite:quillane.db');
    expect(log.mock.calls.filter(([text]) => text === '✅ Database connected')).toHaveLength(1);
  });
});
