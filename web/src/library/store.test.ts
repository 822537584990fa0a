import { describe, expect, it, vi } from 'vitest';
import type { RecentFile, TreeNode } from '../types';
import { nextDialogs, NO_DIALOGS, type DialogAction, type DialogSlot, type PageDialog } from './dialogs';
import {
  createLibraryStore,
  initialState,
  nextState,
  RECENT_FILES_LIMIT,
  type LibraryAction,
  type LibraryState,
} from './store';

// root
// ├── docs
// │   └── a.md
// └── b.md
const a: TreeNode = { id: 'a', name: 'a.md', type: 'file', filePath: '/d/a.md' };
const b: TreeNode = { id: 'b', name: 'b.md', type: 'file', filePath: '/d/b.md' };
const tree: TreeNode[] = [
  {
    id: 'root',
    name: 'Quillane',
    type: 'folder',
    children: [{ id: 'docs', name: 'docs', type: 'folder', children: [a] }, b],
  },
];
const arriving = { start: '# A', whole: new Promise<string>(() => {}) };

function library(shown: TreeNode | null, selected: string | null): LibraryState {
  return {
    ...initialState(),
    tree,
    shown: shown && { ...shown, content: '# A' },
    arriving: shown && arriving,
    selection: selected === null ? null : { id: selected, type: selected === 'docs' ? 'folder' : 'file' },
  };
}

describe('the library state', () => {
  // What each change leaves of the selection and the shown document, whose
  // arriving text goes only when another document (or none) is shown.
  it.each<[string, LibraryState, LibraryAction, { selected: string | null; shown: string | null; arriving: boolean }]>([
    [
      'removing a folder takes what lies inside it',
      library(a, 'docs'),
      { type: 'remove-node', id: 'docs' },
      { selected: null, shown: null, arriving: false },
    ],
    [
      'removing another node leaves both',
      library(a, 'a'),
      { type: 'remove-node', id: 'b' },
      { selected: 'a', shown: 'a.md', arriving: true },
    ],
    [
      'removing the shown document keeps a selection elsewhere',
      library(a, 'b'),
      { type: 'remove-node', id: 'a' },
      { selected: 'b', shown: null, arriving: false },
    ],
    [
      'renaming the shown document renames it, its text still arriving',
      library(a, 'a'),
      { type: 'rename-node', id: 'a', name: 'x.md' },
      { selected: 'a', shown: 'x.md', arriving: true },
    ],
    [
      'renaming another node leaves it',
      library(a, 'a'),
      { type: 'rename-node', id: 'b', name: 'x.md' },
      { selected: 'a', shown: 'a.md', arriving: true },
    ],
    [
      'a background click clears both',
      library(a, 'a'),
      { type: 'clear' },
      { selected: null, shown: null, arriving: false },
    ],
    [
      'showing a document ends the arriving text',
      library(a, 'a'),
      { type: 'show', document: b },
      { selected: 'a', shown: 'b.md', arriving: false },
    ],
  ])('%s', (_case, before, action, after) => {
    const unchanged = JSON.stringify(before);
    const next = nextState(before, action);
    expect({
      selected: next.selection?.id ?? null,
      shown: next.shown?.name ?? null,
      arriving: next.arriving !== null,
    }).toEqual(after);
    expect(JSON.stringify(before)).toBe(unchanged);
  });

  it('keeps Recent Files newest first, each path once, and no more than the limit', () => {
    const entry = (n: number): RecentFile => ({ filePath: `/d/${n}.md`, name: `${n}.md`, timestamp: n });
    let state: LibraryState = {
      ...initialState(),
      recent: Array.from({ length: RECENT_FILES_LIMIT }, (_, i) => entry(RECENT_FILES_LIMIT - i)),
    };
    state = nextState(state, { type: 'opened', entry: { ...entry(7), timestamp: 100 } });
    expect(state.recent.map((file) => file.timestamp).slice(0, 3)).toEqual([100, 50, 49]);
    expect(state.recent).toHaveLength(RECENT_FILES_LIMIT);
    state = nextState(state, { type: 'opened', entry: entry(99) });
    expect(state.recent).toHaveLength(RECENT_FILES_LIMIT);
    expect([state.recent[0].name, state.recent.at(-1)?.name]).toEqual(['99.md', '2.md']);
  });

  it('tells its readers of a change only when there is one', () => {
    const store = createLibraryStore({ tree, expanded: new Set(['root']) });
    const listener = vi.fn();
    store.subscribe(listener);
    const before = store.get();
    for (const action of [
      { type: 'expand-folder', id: 'root' },
      { type: 'select', selection: null },
      { type: 'close-dialog', kind: 'rename' },
      { type: 'type-name', name: 'x' },
    ] satisfies LibraryAction[]) {
      store.dispatch(action);
    }
    expect(listener).not.toHaveBeenCalled();
    expect(store.get()).toBe(before);
    store.dispatch({ type: 'toggle-folder', id: 'root' });
    expect(listener).toHaveBeenCalledOnce();
    expect(store.get().expanded.has('root')).toBe(false);
  });
});

describe('the dialog slot', () => {
  const rename: PageDialog = { kind: 'rename', target: a, name: 'a.md' };
  const remove: PageDialog = { kind: 'delete', target: a, fromDisk: false };
  const notice = { text: 'Folder not found', kind: 'error' } as const;
  const slot = (dialog: PageDialog | null, message: DialogSlot['message'] = null): DialogSlot => ({ dialog, message });

  // An answer reaches only the dialog it was meant for; a message lies above
  // whatever is open and leaves it as it was.
  it.each<[string, DialogSlot, DialogAction, DialogSlot]>([
    [
      'opening replaces nothing but the dialog',
      slot(null, notice),
      { type: 'open-dialog', dialog: rename },
      slot(rename, notice),
    ],
    ['closing closes the dialog of that kind', slot(rename), { type: 'close-dialog', kind: 'rename' }, NO_DIALOGS],
    [
      'closing leaves a dialog of another kind open',
      slot(remove),
      { type: 'close-dialog', kind: 'importing' },
      slot(remove),
    ],
    [
      'a typed name goes into a dialog that asks for one',
      slot(rename),
      { type: 'type-name', name: 'b.md' },
      slot({ ...rename, name: 'b.md' }),
    ],
    ['a typed name changes no other dialog', slot(remove), { type: 'type-name', name: 'b.md' }, slot(remove)],
    [
      'the disk choice goes into Confirm Delete',
      slot(remove),
      { type: 'choose-disk-delete', fromDisk: true },
      slot({ ...remove, fromDisk: true }),
    ],
    [
      'the disk choice changes no other dialog',
      slot(rename),
      { type: 'choose-disk-delete', fromDisk: true },
      slot(rename),
    ],
    ['a message lies above the open dialog', slot(rename), { type: 'tell', message: notice }, slot(rename, notice)],
    [
      'a newer message replaces the one shown',
      slot(null, notice),
      { type: 'tell', message: { text: 'Done', kind: 'success' } },
      slot(null, { text: 'Done', kind: 'success' }),
    ],
    ['closing the message leaves the dialog below it', slot(rename, notice), { type: 'close-message' }, slot(rename)],
  ])('%s', (_case, before, action, after) => {
    expect(nextDialogs(before, action)).toEqual(after);
  });
});
