import { act, renderHook, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge } from '../test/fakeBridge';
import { SqlHarness } from '../test/sqlHarness';
import type { RecentFile, TreeNode } from '../types';

type Persistence = typeof import('./persistence');

let persistence: Persistence;
let bridge: FakeBridge;
let sql: SqlHarness;
let log: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  // Fresh modules, so that no connection handle carries over between tests.
  vi.resetModules();
  persistence = await import('./persistence');
  bridge = new FakeBridge().install();
  sql = await SqlHarness.open();
  sql.attach(bridge);
  log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

function renderLibrary() {
  const showMessage = vi.fn();
  const hook = renderHook(() => {
    const [treeData, setTreeData] = useState<TreeNode[]>([]);
    const [recentFiles, setRecentFiles] = useState<RecentFile[]>([]);
    const library = persistence.useLibraryPersistence({ treeData, recentFiles, setTreeData, setRecentFiles, showMessage });
    return { treeData, recentFiles, setTreeData, setRecentFiles, ...library };
  });
  return { ...hook, showMessage };
}

function logged(text: string): number {
  return log.mock.calls.filter(([first]) => first === text).length;
}

function folder(id: string, name: string, children: TreeNode[] = []): TreeNode {
  return { id, name, type: 'folder', children };
}

function file(id: string, name = `${id}.md`): TreeNode {
  return { id, name, type: 'file', filePath: `/docs/${name}` };
}

function storedTree() {
  return sql.rows('SELECT id, name, parent_id, position FROM tree_nodes ORDER BY parent_id, position');
}

function treeWrites() {
  return sql.statements.filter(({ query }) => /^(INSERT OR REPLACE INTO|DELETE FROM|UPDATE) tree_nodes/.test(query));
}

const library = [folder('root', 'Quillane', [folder('f1', 'Guides', [file('a'), file('b')]), file('c')])];

async function loaded() {
  const view = renderLibrary();
  await act(() => view.result.current.loadLibrary());
  await waitFor(() => expect(logged('✅ Tree data saved to database')).toBe(1));
  return view;
}

describe('loadLibrary', () => {
  it('starts an empty database with the default tree, stored once it has settled', async () => {
    const { result, showMessage } = await loaded();

    expect(result.current.treeData).toEqual([folder('root', 'Quillane')]);
    expect(result.current.recentFiles).toEqual([]);
    expect(result.current.librarySettled).toBe(true);
    expect(storedTree()).toEqual([{ id: 'root', name: 'Quillane', parent_id: null, position: 0 }]);
    expect(showMessage).not.toHaveBeenCalled();
  });

  it('loads the stored library and the newest recent files', async () => {
    const recent = [
      { filePath: '/docs/old.md', name: 'old.md', timestamp: 1000 },
      { filePath: '/docs/new.md', name: 'new.md', timestamp: 2000 },
    ];
    sql.store(library, recent);

    const { result } = await loaded();

    expect(result.current.treeData).toEqual(library);
    expect(result.current.recentFiles).toEqual([recent[1], recent[0]]);
  });

  it('after a failed load keeps the stored library through earlier and later edits, and says so once', async () => {
    sql.store(library);
    const held = bridge.gate(({ cmd }) => cmd === 'plugin:sql|select');
    sql.failWhen = ({ query }) => (query.includes('FROM recent_files') ? 'database disk image is malformed' : undefined);
    const { result, showMessage } = renderLibrary();

    let loading!: Promise<void>;
    act(() => {
      loading = result.current.loadLibrary();
    });
    await held.reached;
    // An edit while the stored tree is still on its way.
    act(() => result.current.setTreeData((tree) => [...tree, folder('early', 'Early')]));
    await act(async () => {
      held.release();
      await loading;
    });
    act(() => result.current.setTreeData((tree) => [...tree, folder('late', 'Late')]));
    act(() => result.current.setRecentFiles([{ filePath: '/docs/x.md', name: 'x.md', timestamp: 5 }]));
    await waitFor(() => expect(logged('✅ Recent files saved to database')).toBe(2));

    expect(result.current.treeData).toEqual([folder('root', 'Quillane'), folder('late', 'Late')]);
    expect(treeWrites()).toEqual([]);
    expect(showMessage.mock.calls).toEqual([[persistence.LOAD_FAILED_MESSAGE, 'error']]);
    expect(console.error).toHaveBeenCalledWith('❌ Error loading from database:', 'database disk image is malformed');
  });
});

describe('tree save pass', () => {
  it('leaves the previous library when a row fails', async () => {
    sql.store(library);
    const { result } = await loaded();

    act(() => result.current.setTreeData([folder('root', 'Quillane', [file('ok'), { id: 'bad', name: 'bad', type: 'file' }])]));
    sql.failWhen = ({ values }) => (values[0] === 'bad' ? 'NOT NULL constraint failed: tree_nodes.name' : undefined);
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith('❌ Error saving tree data:', 'NOT NULL constraint failed: tree_nodes.name'),
    );

    expect(await loadStored()).toEqual(library);
  });

  it('a pass that SQLite rolls back midway is reported with its cause, and the next change writes the whole tree', async () => {
    sql.store(library);
    const { result } = await loaded();

    sql.rollBackWhen = ({ values }) => (values[0] === 'new' ? 'database or disk is full' : undefined);
    act(() => result.current.setTreeData([folder('root', 'Quillane', [file('c'), file('new'), folder('f1', 'Guides', [file('a')])])]));
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('❌ Error saving tree data:', 'database or disk is full'));
    expect(await loadStored()).toEqual(library);

    sql.rollBackWhen = () => undefined;
    const newest = [folder('root', 'Quillane', [file('new'), folder('f1', 'Guides', [file('b')])])];
    act(() => result.current.setTreeData(newest));
    await waitFor(() => expect(logged('✅ Tree data saved to database')).toBe(2));
    expect(await loadStored()).toEqual(newest);
  });

  it('two quick edits leave exactly the newest tree', async () => {
    sql.store(library);
    const { result } = await loaded();
    const held = bridge.gate(({ args }) => args.query === 'BEGIN IMMEDIATE');

    act(() => result.current.setTreeData([folder('root', 'Quillane', [folder('f1', 'Renamed', [file('a')]), file('c'), file('d')])]));
    await held.reached;
    act(() => result.current.setTreeData([folder('root', 'Quillane', [file('c'), folder('f1', 'Final', [file('b')])])]));
    held.release();
    // Queued behind every pass started so far, so it settles after the last.
    await act(() => result.current.deleteRecentFile('/docs/none.md'));

    expect(await loadStored()).toEqual([folder('root', 'Quillane', [file('c'), folder('f1', 'Final', [file('b')])])]);
  });
});

describe('recent files', () => {
  it('a deleted entry does not come back through an older list, but a new opening brings it back', async () => {
    const [a, b] = [
      { filePath: '/docs/a.md', name: 'a.md', timestamp: 1000 },
      { filePath: '/docs/b.md', name: 'b.md', timestamp: 900 },
    ];
    sql.store(library, [a, b]);
    const { result } = await loaded();
    const stored = () => sql.rows('SELECT file_path FROM recent_files ORDER BY timestamp DESC').map((row) => row.file_path);

    await act(() => result.current.deleteRecentFile(b.filePath));
    // A list built before the deletion reaches a save pass after it.
    const c = { filePath: '/docs/c.md', name: 'c.md', timestamp: Date.now() - 1 };
    act(() => result.current.setRecentFiles([c, a, b]));
    await waitFor(() => expect(logged('✅ Recent files saved to database')).toBe(3));
    expect(stored()).toEqual(['/docs/c.md', '/docs/a.md']);

    act(() => result.current.setRecentFiles([{ ...b, timestamp: Date.now() + 1 }, c, a]));
    await waitFor(() => expect(logged('✅ Recent files saved to database')).toBe(4));
    expect(stored()).toEqual(['/docs/b.md', '/docs/c.md', '/docs/a.md']);
  });

  it('a save pass upserts one entry after another and stops at the first failure', async () => {
    const { result } = await loaded();
    const [a, b, c] = ['a', 'b', 'c'].map((name, i) => ({ filePath: `/docs/${name}.md`, name: `${name}.md`, timestamp: 3000 - i }));
    sql.failWhen = ({ query, values }) => (query.startsWith('INSERT INTO recent_files') && values[0] === b.filePath ? 'database is locked' : undefined);
    const sentBefore = sql.statements.length;

    act(() => result.current.setRecentFiles([a, b, c]));
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('❌ Error saving recent files:', 'database is locked'));

    const upserted = sql.statements.slice(sentBefore).filter(({ query }) => query.startsWith('INSERT INTO recent_files'));
    expect(upserted.map(({ values }) => values[0])).toEqual([a.filePath, b.filePath]);
    expect(sql.rows('SELECT file_path FROM recent_files')).toEqual([{ file_path: a.filePath }]);
  });

  it('deleteRecentFile rejects with the error text', async () => {
    const { result } = await loaded();
    sql.failWhen = ({ query }) => (query.startsWith('DELETE FROM recent_files') ? 'database is locked' : undefined);

    await expect(result.current.deleteRecentFile('/docs/a.md')).rejects.toBe('database is locked');
  });
});

async function loadStored(): Promise<TreeNode[]> {
  const db = await import('../db');
  return db.loadTreeNodes();
}
