import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge } from './test/fakeBridge';
import { SqlHarness } from './test/sqlHarness';
import type { TreeNode } from './types';

let bridge: FakeBridge;
let sql: SqlHarness;
let files: Record<string, string>;
let pending: string[];
let log: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  // Fresh modules: the database layer keeps its connection per module instance.
  vi.resetModules();
  files = {};
  pending = [];
  bridge = new FakeBridge()
    .install()
    .serveFiles(files)
    .on('get_pending_files', () => pending.splice(0))
    .on('set_print_enabled', () => null)
    .on('plugin:window|set_title', () => null);
  sql = await SqlHarness.open();
  sql.attach(bridge);
  log = vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

async function mount() {
  const { App } = await import('./App');
  // A document the program is started with may be open, and Recent Files in
  // view, before the tree is looked at: the test then waits for the document.
  const launched = pending.length > 0;
  const view = render(<App />);
  await waitFor(() => expect(bridge.calls.some((call) => call.cmd === 'get_pending_files')).toBe(true));
  // The loaded library shows on a later render.
  if (!launched) await screen.findByText('Quillane', { selector: '.tree-label' });
  return view;
}

const commands = (cmd: string) => bridge.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
const lastTitle = () => commands('plugin:window|set_title').at(-1)?.value;
const row = (name: string) => screen.getByText(name, { selector: '.tree-label' }).closest('.tree-item') as HTMLElement;
const storedRecent = () =>
  sql.rows('SELECT file_path FROM recent_files ORDER BY timestamp DESC').map((r) => r.file_path);
const recentNames = () => Array.from(document.querySelectorAll('.recent-file-name')).map((el) => el.textContent);
const shownHeading = () => document.querySelector('.markdown-body h1')?.textContent;

const library: TreeNode[] = [
  {
    id: 'root',
    name: 'Quillane',
    type: 'folder',
    children: [
      { id: 'n', name: 'notes.md', type: 'file', filePath: '/docs/notes.md' },
      { id: 'g', name: 'gone.md', type: 'file', filePath: '/docs/gone.md' },
      { id: 'p', name: 'pasted.md', type: 'file', filePath: 'pasted.md' },
    ],
  },
];

describe('App', () => {
  it('starts with the default tree on a first run', async () => {
    await mount();
    expect(row('Quillane').classList.contains('folder')).toBe(true);
    expect(screen.queryByText('notes.md')).toBeNull();
    expect(lastTitle()).toBe('Quillane');
    await waitFor(() => expect(sql.rows('SELECT id FROM tree_nodes')).toEqual([{ id: 'root' }]));
  });

  it('opens folders, reads a selected file, shows it rendered or as source, and lists it', async () => {
    sql.store(library);
    files['/docs/notes.md'] = '# Notes\n\nSome *text*.';
    await mount();

    fireEvent.click(row('Quillane'));
    await waitFor(() => expect(commands('set_print_enabled').at(-1)).toEqual({ enabled: false }));
    fireEvent.click(row('notes.md'));
    await waitFor(() => expect(shownHeading()).toBe('Notes'));
    expect(row('notes.md').classList.contains('selected')).toBe(true);
    await waitFor(() => expect(lastTitle()).toBe('Quillane - notes.md'));
    expect(screen.getByText('Quillane - notes.md', { selector: '.title-text' })).toBeTruthy();
    await waitFor(() => expect(commands('set_print_enabled').at(-1)).toEqual({ enabled: true }));
    await waitFor(() => expect(storedRecent()).toEqual(['/docs/notes.md']));

    fireEvent.click(screen.getByRole('button', { name: 'Document options' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Source' }));
    expect(
      Array.from(document.querySelectorAll('.markdown-source .source-stretch'), (e) => e.textContent).join(''),
    ).toBe('# Notes\n\nSome *text*.');

    // A click on the view strip is a background click: no document, no source mode.
    fireEvent.click(screen.getByRole('button', { name: 'Recent Files' }));
    expect(screen.getByRole('heading', { name: 'Select a file to view' })).toBeTruthy();
    expect(recentNames()).toEqual(['notes.md']);
    await waitFor(() => expect(lastTitle()).toBe('Quillane'));
  });

  it('styles the window at mount and repositions its buttons once after each new title', async () => {
    sql.store(library);
    files['/docs/notes.md'] = '# Notes';
    bridge.on('enable_modern_window_style', () => null).on('reposition_traffic_lights', () => null);
    await mount();
    const titleAndButtons = () =>
      bridge.calls
        .filter((call) => call.cmd === 'plugin:window|set_title' || call.cmd === 'reposition_traffic_lights')
        .map((call) => call.cmd);

    expect(commands('enable_modern_window_style')).toEqual([
      { windowLabel: 'main', cornerRadius: 12, offsetX: -8, offsetY: -4 },
    ]);
    await waitFor(() => expect(titleAndButtons()).toEqual(['plugin:window|set_title', 'reposition_traffic_lights']));
    fireEvent.click(row('Quillane'));
    fireEvent.click(row('notes.md'));
    await waitFor(() => expect(lastTitle()).toBe('Quillane - notes.md'));
    await waitFor(() => expect(titleAndButtons()).toHaveLength(4));
    expect(titleAndButtons().slice(2)).toEqual(['plugin:window|set_title', 'reposition_traffic_lights']);
    expect(commands('reposition_traffic_lights').at(-1)).toMatchObject({ offsetX: -8, offsetY: -4 });
  });

  it('sends no reposition when the title cannot be set', async () => {
    bridge.on('plugin:window|set_title', () => {
      throw 'the window is gone';
    });
    await mount();
    await waitFor(() => expect(commands('plugin:window|set_title')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(commands('reposition_traffic_lights')).toEqual([]);
  });

  it.each([
    [
      'an unreadable file',
      'gone.md',
      'Error loading file: gone.md\n\nNo such file or directory: /docs/gone.md',
      ['/docs/gone.md'],
    ],
    ['a file without a path', 'pasted.md', undefined, []],
  ])('selecting %s', async (_kind, name, alertText, recent) => {
    sql.store(library);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await mount();
    fireEvent.click(row('Quillane'));
    fireEvent.click(row(name));
    await waitFor(() => expect(commands('set_print_enabled').at(-1)).toEqual({ enabled: true }));
    if (alertText) expect(alert).toHaveBeenCalledWith(alertText);
    else expect(alert).not.toHaveBeenCalled();
    expect(screen.getByRole('heading', { name: 'Select a file to view' })).toBeTruthy();
    expect(row(name).classList.contains('selected')).toBe(true);
    expect(commands('plugin:fs|read_text_file')).toEqual(recent.map((path) => ({ path })));
    await waitFor(() => expect(storedRecent()).toEqual(recent));
  });

  it('opens a document from outside that arrives before the library has loaded, after the load', async () => {
    sql.store(library, [{ filePath: '/docs/old.md', name: 'old.md', timestamp: 1 }]);
    files['/home/u/notes.md'] = '# From outside';
    const load = bridge.gate((call) => call.cmd === 'plugin:sql|load');
    const { App } = await import('./App');
    render(<App />);
    await load.reached;
    await waitFor(() =>
      expect(commands('plugin:event|listen').filter((args) => args.event === 'file-opened')).toHaveLength(1),
    );
    act(() => bridge.emit('file-opened', '/home/u/notes.md'));
    load.release();

    await waitFor(() => expect(shownHeading()).toBe('From outside'));
    expect(recentNames()).toEqual(['notes.md', 'old.md']);
    await waitFor(() => expect(lastTitle()).toBe('Quillane - notes.md'));
    await waitFor(() => expect(storedRecent()).toEqual(['/home/u/notes.md', '/docs/old.md']));
    // Opening from outside leaves the Print item alone.
    expect(commands('set_print_enabled')).toEqual([]);
  });

  it('opens the first pending document at start and later ones as they come', async () => {
    files['/a/launch.MD'] = '# Launch';
    files['/a/later.md'] = '# Later';
    pending = ['/a/launch.MD', '/a/other.md'];
    await mount();
    await waitFor(() => expect(shownHeading()).toBe('Launch'));

    act(() => bridge.emit('file-opened', '/a/later.md'));
    await waitFor(() => expect(shownHeading()).toBe('Later'));
    expect(recentNames()).toEqual(['later.md', 'launch.MD']);

    for (const payload of ['/a/notes.txt', '', 42, { path: '/a/later.md' }]) {
      act(() => bridge.emit('file-opened', payload));
    }
    // A valid path sent after them is read after any of them would have been.
    act(() => bridge.emit('file-opened', '/a/launch.MD'));
    await waitFor(() => expect(shownHeading()).toBe('Launch'));
    expect(commands('plugin:fs|read_text_file').map((args) => args.path)).toEqual([
      '/a/launch.MD',
      '/a/later.md',
      '/a/launch.MD',
    ]);
    expect(log).toHaveBeenCalledWith('❌ Not a markdown file or invalid path:', 42);
  });

  it('shows the newest selection when reads finish out of order', async () => {
    sql.store(library);
    files['/docs/notes.md'] = '# Notes';
    files['/x/outside.md'] = '# Outside';
    await mount();
    fireEvent.click(row('Quillane'));

    // Reads answer in the order the test releases them.
    const held = new Map<string, () => void>();
    const quillane = window.webkit!.messageHandlers!.quillane!;
    const forward = quillane.postMessage.bind(quillane);
    quillane.postMessage = (message: string) => {
      const { cmd, args } = JSON.parse(message);
      if (cmd !== 'plugin:fs|read_text_file') return forward(message);
      return new Promise((resolve) => held.set(args.path, () => resolve(forward(message))));
    };

    fireEvent.click(row('notes.md'));
    act(() => bridge.emit('file-opened', '/x/outside.md'));
    await waitFor(() => expect(held.size).toBe(2));
    held.get('/x/outside.md')!();
    await waitFor(() => expect(shownHeading()).toBe('Outside'));
    held.get('/docs/notes.md')!();
    // The late read ends by adding its file to Recent Files, in the same
    // render that would show it.
    await waitFor(() => expect(recentNames()[0]).toBe('notes.md'));
    expect(shownHeading()).toBe('Outside');
  });

  it('shows the start of a large document while the rest is read, and a newer selection ends that read', async () => {
    sql.store(library);
    const sections = Array.from({ length: 300 }, (_, i) => `## Section ${i}\n\n${'Some text. '.repeat(100)}\n`);
    files['/docs/notes.md'] = `# Large\n\n${sections.join('\n')}`;
    files['/docs/gone.md'] = '# Small';
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await mount();
    const body = () => document.querySelector('.markdown-body')?.textContent ?? '';
    fireEvent.click(row('Quillane'));

    let held = bridge.holdChannels();
    fireEvent.click(row('notes.md'));
    await waitFor(() => expect(shownHeading()).toBe('Large'));
    expect(body()).toContain('Section 1');
    expect(body()).not.toContain('Section 299');
    await waitFor(() => expect(lastTitle()).toBe('Quillane - notes.md'));
    held.release();
    await waitFor(() => expect(body()).toContain('Section 299'), { timeout: 40_000 });
    expect(shownHeading()).toBe('Large');

    held = bridge.holdChannels();
    fireEvent.click(row('notes.md'));
    await waitFor(() => expect(body()).not.toContain('Section 299'));
    expect(shownHeading()).toBe('Large');
    fireEvent.click(row('gone.md'));
    held.release();
    await waitFor(() => expect(shownHeading()).toBe('Small'));
    // The read given up for the newer selection has ended: nothing of it may show.
    await waitFor(() => expect(log).toHaveBeenCalledWith('Reading given up for a newer selection:', '/docs/notes.md'));
    expect(document.querySelector('.quillane')!.textContent).not.toContain('Section');
    expect(alert).not.toHaveBeenCalled();
    expect(lastTitle()).toBe('Quillane - gone.md');
  });

  it('shows the start of a large document from outside while it is read, and a click on another ends that read', async () => {
    sql.store(library);
    const sections = Array.from({ length: 300 }, (_, i) => `## Section ${i}\n\n${'Some text. '.repeat(100)}\n`);
    files['/x/large.md'] = `# Outside\n\n${sections.join('\n')}`;
    files['/docs/notes.md'] = '# Notes';
    await mount();
    const body = () => document.querySelector('.markdown-body')?.textContent ?? '';

    let held = bridge.holdChannels();
    act(() => bridge.emit('file-opened', '/x/large.md'));
    await waitFor(() => expect(shownHeading()).toBe('Outside'));
    expect(body()).not.toContain('Section 299');
    await waitFor(() => expect(lastTitle()).toBe('Quillane - large.md'));
    held.release();
    await waitFor(() => expect(body()).toContain('Section 299'), { timeout: 40_000 });
    await waitFor(() => expect(recentNames()).toEqual(['large.md']));

    // Read again from outside, and given up for a tree file before its end:
    // the tree file is shown, and the outside one is not listed again.
    fireEvent.click(screen.getByRole('button', { name: 'Database' }));
    fireEvent.click(row('Quillane'));
    held = bridge.holdChannels();
    act(() => bridge.emit('file-opened', '/x/large.md'));
    await waitFor(() => expect(body()).not.toContain('Section 299'));
    fireEvent.click(row('notes.md'));
    held.release();
    await waitFor(() => expect(shownHeading()).toBe('Notes'));
    await waitFor(() => expect(storedRecent()).toEqual(['/docs/notes.md', '/x/large.md']));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(lastTitle()).toBe('Quillane - notes.md');
  });

  it('moves a Recent Files entry to the tree once, and deletes entries from Recent', async () => {
    sql.store(library, [
      { filePath: '/docs/notes.md', name: 'notes.md', timestamp: 3 },
      { filePath: '/x/new.md', name: 'new.md', timestamp: 2 },
      { filePath: '/x/drop.md', name: 'drop.md', timestamp: 1 },
    ]);
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Recent Files' }));
    const menuFor = (name: string) => {
      fireEvent.contextMenu(screen.getByText(name, { selector: '.recent-file-name' }));
      return within(document.querySelector('.context-menu') as HTMLElement);
    };
    const dialog = () => screen.getByRole('dialog');

    fireEvent.click(menuFor('notes.md').getByRole('button', { name: 'Move to Tree View' }));
    expect(within(dialog()).getByText('File "notes.md" already exists in the tree.')).toBeTruthy();
    expect(within(dialog()).getByRole('heading', { name: 'Notice' })).toBeTruthy();
    fireEvent.click(within(dialog()).getByRole('button', { name: 'OK' }));

    fireEvent.click(menuFor('new.md').getByRole('button', { name: 'Move to Tree View' }));
    expect(within(dialog()).getByRole('heading', { name: 'Success' })).toBeTruthy();
    expect(within(dialog()).getByText('File "new.md" moved to tree view.')).toBeTruthy();
    fireEvent.click(within(dialog()).getByRole('button', { name: 'OK' }));

    fireEvent.click(menuFor('drop.md').getByRole('button', { name: 'Delete from Recent' }));
    await waitFor(() => expect(recentNames()).toEqual(['notes.md']));
    await waitFor(() => expect(storedRecent()).toEqual(['/docs/notes.md']));

    fireEvent.click(screen.getByRole('button', { name: 'Database' }));
    expect(row('new.md')).toBeTruthy(); // root is open and holds the moved file
    await waitFor(() =>
      expect(sql.rows("SELECT id, file_path FROM tree_nodes WHERE name = 'new.md'")).toEqual([
        { id: expect.stringMatching(/^moved-\d+$/), file_path: '/x/new.md' },
      ]),
    );
  });

  it('opens a Recent Files entry without moving it, and reports a failed read in the message dialog', async () => {
    sql.store(
      [],
      [
        { filePath: '/docs/a.md', name: 'a.md', timestamp: 2 },
        { filePath: '/docs/b.md', name: 'b.md', timestamp: 1 },
      ],
    );
    files['/docs/b.md'] = '# B';
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Recent Files' }));
    fireEvent.click(screen.getByText('b.md'));
    await waitFor(() => expect(shownHeading()).toBe('B'));
    expect(recentNames()).toEqual(['a.md', 'b.md']);
    expect(screen.getByText('b.md').closest('.recent-file-item')?.classList.contains('selected')).toBe(true);

    fireEvent.click(screen.getByText('a.md'));
    await waitFor(() =>
      expect(screen.getByRole('dialog').querySelector('p')?.textContent).toBe(
        'Error loading file: a.md\n\nNo such file or directory: /docs/a.md',
      ),
    );
    expect(within(screen.getByRole('dialog')).getByRole('heading', { name: 'Error' })).toBeTruthy();
    // The row click was a background click too: the pane is empty.
    expect(screen.getByRole('heading', { name: 'Select a file to view' })).toBeTruthy();
  });

  it.each([
    ['a file that is gone', '/a/gone.md', 'Error opening file: gone.md\n\nNo such file or directory: /a/gone.md'],
    ['a file that cannot be read', '/a/locked.md', 'Error opening file: locked.md\n\nPermission denied: /a/locked.md'],
  ])('opening %s from outside says so, shows nothing and lists nothing', async (_case, path, text) => {
    files['/a/shown.md'] = '# Shown';
    bridge.on('plugin:fs|read_text_file', ({ path: asked }) => {
      if (asked === '/a/locked.md') throw `Permission denied: ${asked}`;
      if (asked !== '/a/shown.md') throw `No such file or directory: ${asked}`;
      const bytes = new TextEncoder().encode(files[asked]);
      const buffer = new ArrayBuffer(bytes.length);
      new Uint8Array(buffer).set(bytes);
      return buffer;
    });
    pending = ['/a/shown.md'];
    await mount();
    await waitFor(() => expect(shownHeading()).toBe('Shown'));

    act(() => bridge.emit('file-opened', path));
    await waitFor(() => expect(screen.getByRole('dialog').querySelector('p')?.textContent).toBe(text));
    expect(within(screen.getByRole('dialog')).getByRole('heading', { name: 'Error' })).toBeTruthy();
    expect(shownHeading()).toBe('Shown');
    expect(recentNames()).toEqual(['shown.md']);
    expect(lastTitle()).toBe('Quillane - shown.md');
  });

  it('the title bar hides the tree pane, the strip still switches views, and About shows the version', async () => {
    bridge.on('plugin:app|version', () => '0.5.0');
    sql.store(library, [{ filePath: '/docs/notes.md', name: 'notes.md', timestamp: 1 }]);
    await mount();
    const toggle = screen.getByRole('button', { name: 'Toggle Sidebar' });
    const collapsed = () => document.querySelector('.resizable-container')!.classList.contains('left-collapsed');

    fireEvent.click(toggle);
    expect([collapsed(), toggle.title]).toEqual([true, 'Show Sidebar']);
    fireEvent.click(screen.getByRole('button', { name: 'Recent Files' }));
    expect(recentNames()).toEqual(['notes.md']);
    expect(collapsed()).toBe(true);
    fireEvent.click(toggle);
    expect([collapsed(), toggle.title]).toEqual([false, 'Hide Sidebar']);
    expect((document.querySelector('.resizable-left') as HTMLElement).style.width).toBe('280px');

    fireEvent.click(screen.getByRole('button', { name: 'About' }));
    await waitFor(() => expect(document.querySelector('.about-dialog .version')?.textContent).toBe('Version 0.5.0'));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog', { name: 'About Quillane' })).toBeNull();
  });

  it('leaves no node of a shown document behind a folder selection or a failed read', async () => {
    sql.store(library);
    files['/docs/notes.md'] = '# Notes\n\nSome *text*.';
    vi.spyOn(window, 'alert').mockImplementation(() => {});
    await mount();
    const documentPane = () => document.querySelector('.quillane')!;
    fireEvent.click(row('Quillane'));
    fireEvent.click(row('notes.md'));
    await waitFor(() => expect(shownHeading()).toBe('Notes'));
    fireEvent.click(row('Quillane'));
    fireEvent.click(row('Quillane'));
    fireEvent.click(row('gone.md'));
    await waitFor(() => expect(commands('plugin:fs|read_text_file')).toContainEqual({ path: '/docs/gone.md' }));
    await waitFor(() => expect(screen.getByRole('heading', { name: 'Select a file to view' })).toBeTruthy());
    expect(documentPane().textContent).not.toContain('Notes');
  });
});
