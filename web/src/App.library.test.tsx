// Building the library through the page: tree editing, document actions,
// folder import and adding or dropping files, with the bridge faked and the
// database real.

import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge } from './test/fakeBridge';
import { SqlHarness } from './test/sqlHarness';
import type { TreeNode } from './types';

let bridge: FakeBridge;
let sql: SqlHarness;
let files: Record<string, string>;
// The disk as the fs service lists it: folder -> [name, kind] or an error text.
let disk: Record<string, Array<[string, 'dir' | 'file' | 'link']> | string>;
let chooser: unknown;
let alert: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  vi.resetModules();
  files = {};
  disk = {};
  chooser = null;
  bridge = new FakeBridge()
    .install()
    .serveFiles(files)
    .on('plugin:fs|read_dir', ({ path }) => {
      const listing = disk[String(path)];
      if (listing === undefined) throw `No such file or directory: ${path}`;
      if (typeof listing === 'string') throw listing;
      return listing.map(([name, kind]) => ({
        name,
        isDirectory: kind === 'dir',
        isFile: kind === 'file',
        isSymlink: kind === 'link',
      }));
    })
    .on('plugin:dialog|open', () => chooser)
    .on('get_pending_files', () => [])
    .on('set_print_enabled', () => null)
    .on('plugin:window|set_title', () => null);
  sql = await SqlHarness.open();
  sql.attach(bridge);
  alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

async function mount(tree: TreeNode[]) {
  sql.store(tree);
  const { App } = await import('./App');
  const view = render(<App />);
  await waitFor(() => expect(bridge.calls.some((call) => call.cmd === 'get_pending_files')).toBe(true));
  // The loaded library shows on a later render.
  await screen.findByText('Quillane', { selector: '.tree-label' });
  await waitFor(() =>
    expect(commands('plugin:event|listen').filter((a) => String(a.event).startsWith('quillane://'))).toHaveLength(4),
  );
  return view;
}

const commands = (cmd: string) => bridge.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
const label = (name: string) => screen.queryByText(name, { selector: '.tree-label' });
const row = (name: string) => label(name)!.closest('.tree-item') as HTMLElement;
const parentName = (name: string) =>
  row(name).closest('.tree-children')?.parentElement?.querySelector(':scope > .tree-item .tree-label')?.textContent ??
  null;
const isSelected = (name: string) => row(name).classList.contains('selected');
const shownHeading = () => document.querySelector('.markdown-body h1')?.textContent;
const lastTitle = () => commands('plugin:window|set_title').at(-1)?.value;
const storedTree = () =>
  sql.rows('SELECT id, name, parent_id, file_path, source_path FROM tree_nodes ORDER BY position, id');
const toolbarButton = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const message = (heading: string) =>
  within(screen.getByRole('dialog', { name: heading })).getByText(/./, { selector: 'p' }).textContent;
const closeMessage = (heading: string) =>
  fireEvent.click(within(screen.getByRole('dialog', { name: heading })).getByRole('button', { name: 'OK' }));
const contextMenu = (name: string) => {
  fireEvent.contextMenu(row(name));
  return within(document.querySelector('.context-menu') as HTMLElement);
};
const documentMenu = (entry: string) => {
  fireEvent.click(screen.getByRole('button', { name: 'Document options' }));
  fireEvent.click(screen.getByRole('menuitem', { name: entry }));
};

// root
// └── docs
//     ├── a.md
//     └── inner
//         └── b.md
const library = (): TreeNode[] => [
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
            id: 'inner',
            name: 'inner',
            type: 'folder',
            children: [{ id: 'b', name: 'b.md', type: 'file', filePath: '/d/b.md' }],
          },
        ],
      },
    ],
  },
];

async function openDocs() {
  fireEvent.click(row('Quillane'));
  fireEvent.click(row('docs'));
}

async function showA() {
  files['/d/a.md'] = '# A';
  await openDocs();
  fireEvent.click(row('a.md'));
  await waitFor(() => expect(shownHeading()).toBe('A'));
}

describe('tree editing', () => {
  it('puts New Folder into the folder of the selected file, selects it, and closes the dialog on Escape', async () => {
    await mount(library());
    await showA();
    fireEvent.click(toolbarButton('New Folder'));
    const field = screen.getByPlaceholderText('Folder name');
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: '   ' } });
    expect(
      within(screen.getByRole('dialog', { name: 'New Folder' })).getByRole('button', { name: 'Create' }),
    ).toHaveProperty('disabled', true);
    fireEvent.change(field, { target: { value: '  Notes  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });

    expect(screen.queryByRole('dialog', { name: 'New Folder' })).toBeNull();
    expect(parentName('Notes')).toBe('docs');
    expect(isSelected('Notes')).toBe(true);
    expect(isSelected('a.md')).toBe(false);
    await waitFor(() =>
      expect(sql.rows("SELECT parent_id FROM tree_nodes WHERE name = 'Notes'")).toEqual([{ parent_id: 'docs' }]),
    );

    fireEvent.click(toolbarButton('New Folder'));
    fireEvent.change(screen.getByPlaceholderText('Folder name'), { target: { value: 'Dropped' } });
    fireEvent.keyDown(screen.getByPlaceholderText('Folder name'), { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'New Folder' })).toBeNull();
    expect(label('Dropped')).toBeNull();
  });

  it('adds a subfolder inside the root, and New Folder with the root selected beside it', async () => {
    await mount(library());
    fireEvent.click(row('Quillane'));
    fireEvent.click(contextMenu('Quillane').getByRole('button', { name: 'Add Subfolder' }));
    fireEvent.change(screen.getByPlaceholderText('Folder name'), { target: { value: 'Inside' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(parentName('Inside')).toBe('Quillane');
    expect(isSelected('Inside')).toBe(true);

    fireEvent.click(row('Quillane')); // closes and selects the root
    fireEvent.click(toolbarButton('New Folder'));
    fireEvent.change(screen.getByPlaceholderText('Folder name'), { target: { value: 'Beside' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(parentName('Beside')).toBeNull();
    await waitFor(() =>
      expect(
        sql.rows("SELECT name, parent_id FROM tree_nodes WHERE name IN ('Inside', 'Beside') ORDER BY name"),
      ).toEqual([
        { name: 'Beside', parent_id: null },
        { name: 'Inside', parent_id: 'root' },
      ]),
    );
  });

  it('renames the shown document from the document menu and the window title follows', async () => {
    await mount(library());
    await showA();
    documentMenu('Rename');
    const field = screen.getByPlaceholderText('New Name') as HTMLInputElement;
    expect(field.value).toBe('a.md');
    fireEvent.change(field, { target: { value: ' Alpha.md ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(label('Alpha.md')).not.toBeNull();
    await waitFor(() => expect(lastTitle()).toBe('Quillane - Alpha.md'));
    await waitFor(() =>
      expect(sql.rows("SELECT name, file_path FROM tree_nodes WHERE id = 'a'")).toEqual([
        { name: 'Alpha.md', file_path: '/d/a.md' },
      ]),
    );
  });

  it.each([
    ['moves the file to the Trash', () => null, null],
    [
      'reports a refused move and still removes the node',
      () => {
        throw 'not a regular file';
      },
      'Could not move "a.md" to the Trash:\n\nnot a regular file',
    ],
  ])('Delete from the document menu with "Also delete from disk" %s', async (_case, answer, error) => {
    bridge.on('move_to_trash', answer);
    await mount(library());
    await showA();
    documentMenu('Delete');
    const dialog = within(screen.getByRole('dialog', { name: 'Confirm Delete' }));
    fireEvent.click(dialog.getByRole('checkbox'));
    expect(dialog.getByText(/Trash/)).toBeTruthy();
    fireEvent.click(dialog.getByRole('button', { name: 'Delete' }));

    expect(label('a.md')).toBeNull();
    expect(screen.getByRole('heading', { name: 'Select a file to view' })).toBeTruthy();
    await waitFor(() => expect(commands('move_to_trash')).toEqual([{ path: '/d/a.md' }]));
    if (error) await waitFor(() => expect(message('Error')).toBe(error));
    else expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(sql.rows("SELECT id FROM tree_nodes WHERE id = 'a'")).toEqual([]));
  });

  // A large document's start is shown while the rest is read; a rename or a
  // removal in between, before or after the start came, is what stays once
  // the read ends.
  it.each([
    ['a tree file renamed keeps its new name', 'tree', 'Alpha.md'],
    ['a tree file removed stays away', 'tree', null],
    ['a tree file renamed before its start came keeps its new name', 'tree, before its start', 'Alpha.md'],
    ['a tree file removed before its start came stays away', 'tree, before its start', null],
    ['a document from outside renamed keeps its new name', 'outside', 'Alpha.md'],
    ['a document from outside removed stays away', 'outside', null],
  ] as const)('while a large document is read, %s', async (_case, from, renamed) => {
    await mount(library());
    const sections = Array.from({ length: 240 }, (_, i) => `## Section ${i}\n\n${'Some text. '.repeat(100)}\n`);
    files['/d/a.md'] = `# A\n\n${sections.join('\n')}`;
    await openDocs();
    const early = from === 'tree, before its start';
    const firstReply = early ? bridge.gate((call) => call.cmd === 'plugin:fs|read_text_file') : null;
    const held = firstReply ?? bridge.holdChannels();
    if (from === 'outside') act(() => bridge.emit('file-opened', '/d/a.md'));
    else fireEvent.click(row('a.md'));
    if (firstReply) await firstReply.reached;
    else await waitFor(() => expect(shownHeading()).toBe('A'));
    const ask = (entry: string) =>
      early ? fireEvent.click(contextMenu('a.md').getByRole('button', { name: entry })) : documentMenu(entry);
    if (renamed) {
      ask('Rename');
      const field = screen.getByPlaceholderText('New Name');
      fireEvent.change(field, { target: { value: renamed } });
      fireEvent.keyDown(field, { key: 'Enter' });
    } else {
      ask('Delete');
      fireEvent.click(
        within(screen.getByRole('dialog', { name: 'Confirm Delete' })).getByRole('button', { name: 'Delete' }),
      );
    }
    held.release();

    const recentNames = () => sql.rows('SELECT name FROM recent_files').map((r) => r.name);
    if (renamed) {
      await waitFor(() => expect(recentNames()).toEqual([renamed]));
      expect(lastTitle()).toBe(`Quillane - ${renamed}`);
    } else {
      await waitFor(() =>
        expect(console.log).toHaveBeenCalledWith('Read ended after its document was removed:', '/d/a.md'),
      );
      expect(screen.getByRole('heading', { name: 'Select a file to view' })).toBeTruthy();
      expect(lastTitle()).toBe('Quillane');
      fireEvent.click(screen.getByRole('button', { name: 'Recent Files' }));
      expect(document.querySelectorAll('.recent-file-item')).toHaveLength(0);
    }
  });

  // The document shown before a large one comes back when the large one's
  // read fails after its start was shown: as the library has it by then.
  it.each([
    ['renamed meanwhile, with its new name', 'Alpha.md'],
    ['removed meanwhile, not at all', null],
  ] as const)('a document put back after a failed read comes back %s', async (_case, renamed) => {
    await mount(library());
    await showA();
    const sections = Array.from({ length: 240 }, (_, i) => `## Section ${i}\n\n${'Some text. '.repeat(100)}\n`);
    files['/x/large.md'] = `# Large\n\n${sections.join('\n')}`;
    // The rest of the file cannot be fetched.
    const fetchChannel = globalThis.fetch;
    vi.spyOn(globalThis, 'fetch').mockImplementation(async (...args) => {
      const response = await fetchChannel(...args);
      return { ...response, ok: false, status: 500 } as Response;
    });
    const held = bridge.holdChannels();
    act(() => bridge.emit('file-opened', '/x/large.md'));
    await waitFor(() => expect(shownHeading()).toBe('Large'));
    if (renamed) {
      fireEvent.click(contextMenu('a.md').getByRole('button', { name: 'Rename' }));
      const field = screen.getByPlaceholderText('New Name');
      fireEvent.change(field, { target: { value: renamed } });
      fireEvent.keyDown(field, { key: 'Enter' });
    } else {
      fireEvent.click(contextMenu('a.md').getByRole('button', { name: 'Delete' }));
      fireEvent.click(
        within(screen.getByRole('dialog', { name: 'Confirm Delete' })).getByRole('button', { name: 'Delete' }),
      );
    }
    held.release();

    await waitFor(() => expect(message('Error')).toMatch(/^Error opening file: large.md/));
    if (renamed) {
      await waitFor(() => expect(shownHeading()).toBe('A'));
      expect(lastTitle()).toBe(`Quillane - ${renamed}`);
    } else {
      expect(screen.getByRole('heading', { name: 'Select a file to view' })).toBeTruthy();
      expect(lastTitle()).toBe('Quillane');
    }
  });

  it('removing a folder takes the selection and the shown document inside it along', async () => {
    await mount(library());
    files['/d/b.md'] = '# B';
    await openDocs();
    fireEvent.click(row('inner'));
    fireEvent.click(row('b.md'));
    await waitFor(() => expect(shownHeading()).toBe('B'));
    fireEvent.click(row('inner')); // the folder is selected, its file still shown
    expect(toolbarButton('Add Files').disabled).toBe(false);
    fireEvent.click(contextMenu('docs').getByRole('button', { name: 'Delete' }));
    const dialog = within(screen.getByRole('dialog', { name: 'Confirm Delete' }));
    expect(dialog.queryByRole('checkbox')).toBeNull();
    fireEvent.click(dialog.getByRole('button', { name: 'Delete' }));

    expect(label('docs')).toBeNull();
    expect(screen.getByRole('heading', { name: 'Select a file to view' })).toBeTruthy();
    expect(toolbarButton('Add Files').disabled).toBe(true);
    expect(commands('move_to_trash')).toEqual([]);
    await waitFor(() => expect(storedTree().map((r) => r.id)).toEqual(['root']));
  });
});

describe('document actions', () => {
  it.each([
    [
      'Print',
      'print_document',
      { output: 'printer', documentName: 'a.md' },
      'Error opening print dialog: the web view is gone',
    ],
    [
      'Save as PDF',
      'print_document',
      { output: 'pdf', documentName: 'a.md' },
      'Error opening print dialog: the web view is gone',
    ],
    [
      'Show in File Manager',
      'plugin:shell|execute',
      { program: 'open', args: ['-R', '/d/a.md'], options: {} },
      'Error opening in Finder: the web view is gone',
    ],
  ])('%s sends its command and alerts its failure', async (entry, cmd, args, alertText) => {
    bridge.on('print_document', () => null).on('plugin:shell|execute', () => ({ code: 0 }));
    await mount(library());
    await showA();
    documentMenu(entry);
    await waitFor(() => expect(commands(cmd)).toEqual([args]));
    expect(alert).not.toHaveBeenCalled();

    bridge.on(cmd, () => {
      throw 'the web view is gone';
    });
    documentMenu(entry);
    await waitFor(() => expect(alert).toHaveBeenCalledWith(alertText));
  });

  it('offers Show in File Manager in the tree menu for the node right-clicked', async () => {
    bridge.on('plugin:shell|execute', () => ({ code: 0 }));
    await mount(library());
    await showA();
    fireEvent.click(row('inner'));
    fireEvent.click(contextMenu('b.md').getByRole('button', { name: 'Show in File Manager' }));
    await waitFor(() => expect(commands('plugin:shell|execute').at(-1)?.args).toEqual(['-R', '/d/b.md']));
  });
});

describe('folder import', () => {
  beforeEach(() => {
    disk = {
      '/disk': [
        ['Intro.md', 'file'],
        ['intro.md', 'file'],
        ['notes.txt', 'file'],
        ['.hidden.md', 'file'],
        ['guide', 'dir'],
        ['empty', 'dir'],
        ['node_modules', 'dir'],
      ],
      '/disk/guide': [['Start.MARKDOWN', 'file']],
      '/disk/empty': [['x.txt', 'file']],
      '/disk/node_modules': [['pkg.md', 'file']],
    };
    chooser = '/disk';
  });

  async function importInto(choice: 'Only This Folder' | 'Include Subfolders') {
    fireEvent.click(toolbarButton('Import'));
    await waitFor(() => expect(screen.getByRole('dialog', { name: 'Import Options' })).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: choice }));
  }

  it('imports, imports again without doubles, refreshes what is new and unlinks', async () => {
    await mount(library());
    await openDocs();
    await importInto('Include Subfolders');
    await waitFor(() => expect(message('Success')).toBe('Successfully imported recursively from folder'));
    expect(commands('plugin:dialog|open')).toEqual([
      { directory: true, multiple: false, title: 'Select folder to import' },
    ]);
    expect(commands('plugin:fs|read_dir').map((a) => a.path)).toEqual(['/disk', '/disk/guide', '/disk/empty']);
    expect(parentName('Intro.md')).toBe('docs');
    expect(parentName('intro.md')).toBe('docs');
    expect(label('guide')).not.toBeNull();
    for (const absent of ['notes.txt', '.hidden.md', 'empty', 'node_modules']) expect(label(absent)).toBeNull();
    expect(row('docs').querySelector('.tree-sync-icon title')?.textContent).toBe('Synced from: /disk');
    await waitFor(() =>
      expect(sql.rows("SELECT source_path FROM tree_nodes WHERE id = 'docs'")).toEqual([{ source_path: '/disk' }]),
    );
    closeMessage('Success');

    fireEvent.click(row('docs'));
    fireEvent.click(row('docs')); // shut and open again: the folder stays selected
    await importInto('Only This Folder');
    await waitFor(() => expect(message('Success')).toBe('Successfully imported non-recursively from folder'));
    closeMessage('Success');
    const names = () => storedTree().map((r) => r.name);
    await waitFor(() => expect(names().filter((n) => /intro/i.test(String(n)))).toEqual(['Intro.md', 'intro.md']));

    (disk['/disk/guide'] as Array<[string, 'file']>).push(['next.md', 'file']);
    fireEvent.click(contextMenu('docs').getByRole('button', { name: 'Refresh Import' }));
    // The link of an import with "Only This Folder" is not stored, so after it
    // a refresh in this run still walks only the folder itself.
    await waitFor(() => expect(message('Success')).toBe('Successfully refreshed import from:\n/disk'));
    closeMessage('Success');
    expect(label('next.md')).toBeNull();

    fireEvent.click(contextMenu('docs').getByRole('button', { name: 'Unlink Source' }));
    fireEvent.click(screen.getByRole('button', { name: 'Unlink' }));
    expect(message('Success')).toBe('Source link removed from "docs"');
    expect(row('docs').querySelector('.tree-sync-icon')).toBeNull();
    await waitFor(() =>
      expect(sql.rows("SELECT source_path FROM tree_nodes WHERE id = 'docs'")).toEqual([{ source_path: null }]),
    );
  });

  it('refreshes a folder stored with its link through its subfolders', async () => {
    const tree = library();
    sql.store(tree);
    sql.db.run("UPDATE tree_nodes SET source_path = '/disk' WHERE id = 'docs'");
    const { App } = await import('./App');
    render(<App />);
    await waitFor(() => expect(label('Quillane')).not.toBeNull());
    await openDocs();
    fireEvent.click(contextMenu('docs').getByRole('button', { name: 'Refresh Import' }));
    await waitFor(() => expect(message('Success')).toBe('Successfully refreshed import from:\n/disk'));
    expect(label('Start.MARKDOWN')).toBeNull(); // inside the closed folder "guide"
    expect(label('guide')).not.toBeNull();
  });

  it.each([
    [
      'a folder that cannot be listed',
      () => (disk['/disk/guide'] = 'Permission denied'),
      'Error',
      'Error importing folder: Permission denied',
    ],
    [
      'a folder without Markdown',
      () => (disk = { '/disk': [['a.txt', 'file']] }),
      'Notice',
      'No Markdown files found in the selected folder',
    ],
  ])('an import of %s changes nothing', async (_case, prepare, heading, text) => {
    prepare();
    await mount(library());
    await openDocs();
    await waitFor(() => expect(storedTree()).toHaveLength(5));
    const before = storedTree();
    await importInto('Include Subfolders');
    await waitFor(() => expect(message(heading)).toBe(text));
    expect(screen.queryByRole('dialog', { name: 'Importing Folder' })).toBeNull();
    expect(row('docs').querySelector('.tree-sync-icon')).toBeNull();
    expect(storedTree()).toEqual(before);
  });

  it('reports "Folder not found" when the folder went away during the walk', async () => {
    await mount(library());
    await openDocs();
    const walk = bridge.gate((call) => call.cmd === 'plugin:fs|read_dir');
    await importInto('Include Subfolders');
    await walk.reached;
    expect(screen.getByRole('dialog', { name: 'Importing Folder' })).toBeTruthy();
    fireEvent.click(contextMenu('docs').getByRole('button', { name: 'Delete' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    walk.release();
    await waitFor(() => expect(message('Error')).toBe('Folder not found'));
    expect(screen.queryByRole('dialog', { name: 'Importing Folder' })).toBeNull();
    expect(screen.queryByRole('dialog', { name: 'Success' })).toBeNull();
  });
});

describe('adding files', () => {
  it('adds the Markdown files chosen in the file chooser and opens the first', async () => {
    files['/x/new.md'] = '# New';
    await mount(library());
    await openDocs();
    chooser = ['/x/new.md', '/x/b.txt', '/x/c.pdf'];
    fireEvent.click(toolbarButton('Add Files'));
    await waitFor(() => expect(shownHeading()).toBe('New'));
    expect(commands('plugin:dialog|open')).toEqual([
      {
        multiple: true,
        title: 'Add Markdown Files',
        filters: [{ name: 'Markdown', extensions: ['md', 'markdown', 'mdx', 'mdown'] }],
      },
    ]);
    expect(alert).toHaveBeenCalledWith('2 file(s) were ignored because they are not Markdown files.');
    expect(parentName('new.md')).toBe('docs');
    expect(isSelected('new.md')).toBe(true);
    await waitFor(() =>
      expect(sql.rows("SELECT parent_id, file_path FROM tree_nodes WHERE name = 'new.md'")).toEqual([
        { parent_id: 'docs', file_path: '/x/new.md' },
      ]),
    );

    for (const answer of [['/x/b.txt'], null]) {
      alert.mockClear();
      chooser = answer;
      fireEvent.click(row('docs'));
      fireEvent.click(toolbarButton('Add Files'));
      await waitFor(() => expect(commands('plugin:dialog|open')).toHaveLength(answer ? 2 : 3));
      // The fake bridge answers through promises only: a task queued now runs
      // after the answer and everything the page does with it.
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
      if (answer)
        expect(alert).toHaveBeenCalledWith('Please select only Markdown files (.md, .markdown, .mdx, .mdown)');
      else expect(alert).not.toHaveBeenCalled();
    }
    expect(storedTree().filter((r) => r.parent_id === 'docs')).toHaveLength(3);
  });

  it('skips names the folder already has in any letter case, and opens the existing file when all are known', async () => {
    files['/d/a.md'] = '# A';
    await mount(library());
    await openDocs();
    chooser = ['/y/A.MD', '/y/more.md'];
    fireEvent.click(toolbarButton('Add Files'));
    await waitFor(() => expect(message('Notice')).toBe('1 file(s) skipped (already exists)'));
    closeMessage('Notice');
    expect(parentName('more.md')).toBe('docs');

    fireEvent.click(row('docs'));
    fireEvent.click(row('docs'));
    chooser = ['/elsewhere/a.md'];
    fireEvent.click(toolbarButton('Add Files'));
    await waitFor(() => expect(message('Notice')).toBe('"a.md" already exists and was opened'));
    await waitFor(() => expect(shownHeading()).toBe('A'));
    expect(isSelected('a.md')).toBe(true);
    expect(screen.getAllByText('a.md', { selector: '.tree-label' })).toHaveLength(1);
  });
});

describe('dropping files on the window', () => {
  // jsdom lays nothing out; the point under the pointer is the row the test names.
  let underPointer: Element | null = null;
  beforeEach(() => {
    underPointer = null;
    document.elementFromPoint = () => underPointer;
  });
  const dragOver = (element: Element | null) => {
    underPointer = element;
    act(() => bridge.emit('quillane://drag-over', { position: { x: 10, y: 20 } }));
  };
  // Let go where the last drag-over left the pointer.
  const drop = (paths: string[]) =>
    act(() => bridge.emit('quillane://drag-drop', { paths, position: { x: 10, y: 20 } }));

  const highlighted = () =>
    Array.from(document.querySelectorAll('.tree-item.drag-over .tree-label')).map((e) => e.textContent);

  it('marks the folder row under the pointer and adds the files dropped on it there', async () => {
    files['/x/one.md'] = '# One';
    await mount(library());
    await openDocs();
    fireEvent.click(row('a.md'));
    dragOver(row('inner').querySelector('.tree-label'));
    expect([highlighted(), isSelected('a.md')]).toEqual([['inner'], true]);
    dragOver(row('a.md'));
    expect(highlighted()).toEqual([]);
    dragOver(row('inner'));

    drop(['/x/one.md', '/x/picture.png', '/x/two.MD', '/y/one.md']);
    expect(highlighted()).toEqual([]);
    await waitFor(() => expect(shownHeading()).toBe('One'));
    const inner = Array.from(row('inner').parentElement!.querySelectorAll(':scope > .tree-children .tree-label')).map(
      (e) => e.textContent,
    );
    expect(inner).toEqual(['b.md', 'one.md', 'two.MD', 'one.md']);
    expect(screen.queryByRole('dialog')).toBeNull();

    drop(['/x/picture.png']);
    expect(message('Notice')).toBe('Only Markdown files (.md, .markdown, .mdx, .mdown) can be added');
  });

  it('a drag that passed over a folder leaves no mark, and a drop elsewhere follows the selection', async () => {
    files['/x/one.md'] = '# One';
    await mount(library());
    await openDocs();
    fireEvent.click(row('a.md'));
    dragOver(row('inner'));
    act(() => bridge.emit('quillane://drag-leave', null));
    expect(highlighted()).toEqual([]);

    // Across the folder and on to the document pane, with a file selected:
    // shown as a document from outside, not put into the folder passed.
    dragOver(row('inner'));
    dragOver(document.querySelector('.quillane'));
    expect(highlighted()).toEqual([]);
    drop(['/x/one.md']);
    await waitFor(() => expect(shownHeading()).toBe('One'));
    expect(screen.getByText('one.md', { selector: '.recent-file-name' })).toBeTruthy();
  });

  it('shows its message above a page dialog that is already open, which stays open', async () => {
    await mount(library());
    await showA();
    documentMenu('Rename');
    drop(['/x/picture.png']);
    const overlays = Array.from(document.querySelectorAll('.dialog-overlay'));
    const headings = overlays.map((overlay) => overlay.querySelector('h3')?.textContent);
    // Overlays share one stacking level, so the later one in the page lies on top.
    expect(headings).toEqual(['Rename', 'Notice']);
    closeMessage('Notice');
    expect(screen.getByRole('dialog', { name: 'Rename' })).toBeTruthy();
  });

  it('opens the first dropped file as a document from outside when no folder is selected', async () => {
    files['/x/first.md'] = '# First';
    await mount(library());
    drop(['/x/first.md', '/x/second.md']);
    await waitFor(() => expect(shownHeading()).toBe('First'));
    expect(screen.getByText('first.md', { selector: '.recent-file-name' })).toBeTruthy();
    expect(commands('plugin:fs|read_text_file')).toEqual([{ path: '/x/first.md' }]);
  });

  it('ends its subscriptions when the page goes away', async () => {
    const view = await mount(library());
    view.unmount();
    await waitFor(() =>
      expect(
        commands('plugin:event|unlisten')
          .map((a) => a.event)
          .sort(),
      ).toEqual(['quillane://drag-drop', 'quillane://drag-enter', 'quillane://drag-leave', 'quillane://drag-over']),
    );
  });
});
