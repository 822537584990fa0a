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

function renderLibrary(firstPassesAfter?: () => Promise<void>) {
  const showMessage = vi.fn();
  const hook = renderHook(() => {
    const [treeData, setTreeData] = useState<TreeNode[]>([]);
    const [recentFiles, setRecentFiles] = useState<RecentFile[]>([]);
    const library = persistence.useLibraryPersistence({
      treeData,
      recentFiles,
      setTreeData,
      setRecentFiles,
      showMessage,
      retryDelay: () => 5,
      firstPassesAfter,
    });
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

  it('after a failed load writes nothing at all, and says why and where once', async () => {
    sql.store(library, [{ filePath: '/docs/old.md', name: 'old.md', timestamp: 1000 }]);
    const held = bridge.gate(({ cmd }) => cmd === 'plugin:sql|select');
    const damaged = '[damaged] "/cfg/quillane.db": the file is damaged (database disk image is malformed (code 11))';
    sql.failWhen = ({ query }) => (query.includes('FROM recent_files') ? damaged : undefined);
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
    const sentAfterLoad = sql.statements.length;
    // Passes start in the effects that these changes run, so any would have
    // sent its first statement by the end of each act.
    act(() => result.current.setTreeData((tree) => [...tree, folder('late', 'Late')]));
    act(() => result.current.setRecentFiles([{ filePath: '/docs/x.md', name: 'x.md', timestamp: 5 }]));
    await expect(result.current.deleteRecentFile('/docs/old.md')).rejects.toBe(persistence.NOT_SAVING_TEXT);

    expect(result.current.treeData).toEqual([folder('root', 'Quillane'), folder('late', 'Late')]);
    expect(sql.statements.slice(sentAfterLoad)).toEqual([]);
    expect(sql.statements.filter(({ query }) => !query.startsWith('SELECT'))).toEqual([]);
    expect(showMessage).toHaveBeenCalledTimes(1);
    const [text, kind] = showMessage.mock.calls[0];
    expect(kind).toBe('error');
    expect(text).toContain('the library file is damaged');
    expect(text).toContain('/cfg/quillane.db');
    expect(result.current.saveNotice).toMatchObject({ mode: 'not-saving', reason: 'load-failed' });
    expect(console.error).toHaveBeenCalledWith('❌ Error loading from database:', damaged);
  });
});

describe('the first passes', () => {
  it('write the lists as loaded once the page is quiet, and a change made before that at once', async () => {
    const recent = [{ filePath: '/docs/old.md', name: 'old.md', timestamp: 1000 }];
    sql.store(library, recent);
    let quiet!: () => void;
    const { result } = renderLibrary(() => new Promise<void>((resolve) => (quiet = resolve)));
    await act(() => result.current.loadLibrary());
    // Passes start in the effects that the load runs, so any would have sent
    // its first statement by now.
    expect(sql.statements.filter(({ query }) => !query.startsWith('SELECT'))).toEqual([]);

    const edited = [folder('root', 'Quillane', [file('c'), folder('new', 'New')])];
    act(() => result.current.setTreeData(edited));
    await waitFor(() => expect(logged('✅ Tree data saved to database')).toBe(1));
    expect(await loadStored()).toEqual(edited);

    await act(async () => quiet());
    await waitFor(() => expect(logged('✅ Recent files saved to database')).toBe(1));
    // The loaded tree's pass gave way to the newer one's.
    expect(logged('✅ Tree data saved to database')).toBe(1);
    expect(await loadStored()).toEqual(edited);
  });
});

describe('failed save passes', () => {
  const locked = '[in-use] "/cfg/quillane.db": another program is using the file (database is locked (code 5))';

  it('are told, keep the state, are tried again by themselves, and the notice goes once one succeeds', async () => {
    const states: unknown[] = [];
    bridge.on('set_save_state', ({ state }) => void states.push(state));
    sql.store(library, [{ filePath: '/docs/a.md', name: 'a.md', timestamp: 1000 }]);
    const { result } = await loaded();
    let blocked = true;
    sql.failWhen = ({ query }) => (blocked && query === 'BEGIN IMMEDIATE' ? locked : undefined);

    const edited = [folder('root', 'Quillane', [file('c'), folder('f1', 'Kept', [file('a')])])];
    act(() => result.current.setTreeData(edited));
    await waitFor(() =>
      expect(result.current.saveNotice).toMatchObject({ mode: 'retrying', failure: { kind: 'in-use' } }),
    );
    // Tried again without any change, and still failing.
    const tries = () => sql.statements.filter(({ query }) => query === 'BEGIN IMMEDIATE').length;
    const triesSoFar = tries();
    await waitFor(() => expect(tries()).toBeGreaterThan(triesSoFar));
    expect(result.current.treeData).toEqual(edited);
    expect(await loadStored()).toEqual(library);

    blocked = false;
    await waitFor(() => expect(result.current.saveNotice).toBeNull());
    expect(await loadStored()).toEqual(edited);
    await waitFor(() => expect(states.at(-1)).toBe('saved'));
    expect(states).toContain('unsaved');
  });

  it('stop for good when another Quillane owns the library', async () => {
    sql.store(library);
    sql.failWhen = ({ query }) =>
      query === 'BEGIN IMMEDIATE'
        ? '[held] "/cfg/quillane.db": another Quillane, started in another session, is using this library'
        : undefined;
    const { result } = renderLibrary();
    await act(() => result.current.loadLibrary());
    await waitFor(() => expect(result.current.saveNotice).toMatchObject({ mode: 'not-saving', reason: 'held' }));
    const sent = sql.statements.length;

    act(() => result.current.setTreeData([folder('root', 'Quillane', [file('new')])]));
    act(() => result.current.setRecentFiles([{ filePath: '/docs/x.md', name: 'x.md', timestamp: 5 }]));
    expect(sql.statements.slice(sent)).toEqual([]);
    expect(result.current.treeData).toEqual([folder('root', 'Quillane', [file('new')])]);
  });
});

describe('tree save pass', () => {
  it('leaves the previous library when a row fails', async () => {
    sql.store(library);
    const { result } = await loaded();

    act(() =>
      result.current.setTreeData([folder('root', 'Quillane', [file('ok'), { id: 'bad', name: 'bad', type: 'file' }])]),
    );
    sql.failWhen = ({ values }) => (values[0] === 'bad' ? 'NOT NULL constraint failed: tree_nodes.name' : undefined);
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith(
        '❌ Error saving tree data:',
        'NOT NULL constraint failed: tree_nodes.name',
      ),
    );

    expect(await loadStored()).toEqual(library);
  });

  it('a pass that SQLite rolls back midway is reported with its cause, and the next change writes the whole tree', async () => {
    sql.store(library);
    const { result } = await loaded();

    sql.rollBackWhen = ({ values }) => (values[0] === 'new' ? 'database or disk is full' : undefined);
    act(() =>
      result.current.setTreeData([
        folder('root', 'Quillane', [file('c'), file('new'), folder('f1', 'Guides', [file('a')])]),
      ]),
    );
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith('❌ Error saving tree data:', 'database or disk is full'),
    );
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

    act(() =>
      result.current.setTreeData([
        folder('root', 'Quillane', [folder('f1', 'Renamed', [file('a')]), file('c'), file('d')]),
      ]),
    );
    await held.reached;
    act(() =>
      result.current.setTreeData([folder('root', 'Quillane', [file('c'), folder('f1', 'Final', [file('b')])])]),
    );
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
    const stored = () =>
      sql.rows('SELECT file_path FROM recent_files ORDER BY timestamp DESC').map((row) => row.file_path);

    await act(() => result.current.deleteRecentFile(b.filePath));
    // A list built before the deletion reaches a save pass after it.
    const c = { filePath: '/docs/c.md', name: 'c.md', timestamp: Date.now() - 1 };
    act(() => result.current.setRecentFiles([c, a, b]));
    await waitFor(() => expect(logged('✅ Recent files saved to database')).toBe(2));
    expect(stored()).toEqual(['/docs/c.md', '/docs/a.md']);

    act(() => result.current.setRecentFiles([{ ...b, timestamp: Date.now() + 1 }, c, a]));
    await waitFor(() => expect(logged('✅ Recent files saved to database')).toBe(3));
    expect(stored()).toEqual(['/docs/b.md', '/docs/c.md', '/docs/a.md']);
  });

  it('a save pass upserts one entry after another and stops at the first failure', async () => {
    const { result } = await loaded();
    const [a, b, c] = ['a', 'b', 'c'].map((name, i) => ({
      filePath: `/docs/${name}.md`,
      name: `${name}.md`,
      timestamp: 3000 - i,
    }));
    sql.failWhen = ({ query, values }) =>
      query.startsWith('INSERT INTO recent_files') && values[0] === b.filePath ? 'database is locked' : undefined;
    const sentBefore = sql.statements.length;

    act(() => result.current.setRecentFiles([a, b, c]));
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith('❌ Error saving recent files:', 'database is locked'),
    );

    const upserts = () =>
      sql.statements.slice(sentBefore).filter(({ query }) => query.startsWith('INSERT INTO recent_files'));
    // The next try starts from the first entry again.
    await waitFor(() => expect(upserts().length).toBeGreaterThan(2));
    expect(
      upserts()
        .slice(0, 3)
        .map(({ values }) => values[0]),
    ).toEqual([a.filePath, b.filePath, a.filePath]);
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
