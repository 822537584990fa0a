import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { TreeNode } from '../types';
import { FileTree, type FileTreeProps } from './FileTree';
import { DEFAULT_ROW_METRICS } from './rowWindow';

const withPath: TreeNode = { id: 'f1', name: 'notes.md', type: 'file', filePath: '/docs/notes.md' };
const withoutPath: TreeNode = { id: 'f2', name: 'pasted.md', type: 'file', filePath: 'pasted.md', content: '# x' };
const linked: TreeNode = { id: 'l', name: 'linked', type: 'folder', sourcePath: '/src/docs', children: [] };
const plain: TreeNode = { id: 'p', name: 'plain', type: 'folder', children: [withPath, withoutPath] };
const root: TreeNode = { id: 'root', name: 'Quillane', type: 'folder', children: [plain, linked] };

function renderTree(props: Partial<FileTreeProps> = {}) {
  const callbacks = {
    onFileSelect: vi.fn(),
    onFolderSelect: vi.fn(),
    onFolderToggle: vi.fn(),
    onRename: vi.fn(),
    onDelete: vi.fn(),
    onAddSubfolder: vi.fn(),
    onShowInFinder: vi.fn(),
    onRefresh: vi.fn(),
    onUnlinkSource: vi.fn(),
    onAddFiles: vi.fn(),
  };
  const background = vi.fn();
  const view = render(
    <div onClick={background}>
      <FileTree data={[root]} expandedFolders={new Set(['root', 'p'])} {...callbacks} {...props} />
    </div>,
  );
  return { ...view, ...callbacks, background };
}

const row = (name: string) => screen.getByText(name).closest('.tree-item') as HTMLElement;
const menuLabels = () =>
  Array.from(document.querySelectorAll('.context-menu > *')).map((el) =>
    el.classList.contains('context-menu-divider') ? '---' : el.textContent,
  );

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

describe('FileTree', () => {
  it('shows only the rows of expanded folders, with their marks', () => {
    renderTree({ expandedFolders: new Set(['root']) });
    expect(row('plain').querySelector('.tree-arrow')?.classList.contains('expanded')).toBe(false);
    expect(row('Quillane').querySelector('.tree-arrow')?.classList.contains('expanded')).toBe(true);
    expect(screen.queryByText('notes.md')).toBeNull();
    expect(row('linked').querySelector('.tree-sync-icon title')?.textContent).toBe('Synced from: /src/docs');
    expect(row('linked').dataset).toMatchObject({ nodeId: 'l', nodeType: 'folder' });
  });

  it('toggles a folder before selecting it, and selects a file', () => {
    const { onFolderToggle, onFolderSelect, onFileSelect } = renderTree();
    fireEvent.click(row('plain'));
    expect(onFolderToggle).toHaveBeenCalledWith('p');
    expect(onFolderSelect).toHaveBeenCalledWith(plain);
    expect(onFolderToggle.mock.invocationCallOrder[0]).toBeLessThan(onFolderSelect.mock.invocationCallOrder[0]);
    fireEvent.click(row('notes.md'));
    expect(onFileSelect).toHaveBeenCalledWith(withPath);
    expect(onFolderToggle).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['notes.md', ['Show in File Manager', '---', 'Rename', 'Delete']],
    ['pasted.md', ['Rename', 'Delete']],
    ['Quillane', ['Add Subfolder', 'Rename']],
    ['linked', ['Refresh Import', '---', 'Unlink Source', '---', 'Add Subfolder', 'Rename', 'Delete']],
    ['plain', ['Add Subfolder', 'Rename', 'Delete']],
  ])('the menu of %s', (name, labels) => {
    renderTree();
    fireEvent.contextMenu(row(name), { clientX: 40, clientY: 70 });
    expect(menuLabels()).toEqual(labels);
    const menu = document.querySelector('.context-menu') as HTMLElement;
    expect([menu.style.left, menu.style.top]).toEqual(['40px', '70px']);
  });

  it.each([
    ['Show in File Manager', 'onShowInFinder', [withPath]],
    ['Rename', 'onRename', [withPath]],
    ['Delete', 'onDelete', [withPath, false]],
  ] as const)('%s calls its action with the node and closes the menu', (label, action, args) => {
    const view = renderTree();
    fireEvent.contextMenu(row('notes.md'));
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect(view[action]).toHaveBeenCalledWith(...args);
    expect(document.querySelector('.context-menu')).toBeNull();
    expect(view.background).not.toHaveBeenCalled();
  });

  it('closes the menu on a press outside it or on Escape, and moves it with a right click on another row', () => {
    renderTree();
    fireEvent.contextMenu(row('notes.md'));
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Rename' }));
    expect(document.querySelector('.context-menu')).not.toBeNull();
    fireEvent.mouseDown(row('plain'));
    fireEvent.contextMenu(row('plain'));
    expect(menuLabels()).toEqual(['Add Subfolder', 'Rename', 'Delete']);
    fireEvent.mouseDown(document.body);
    expect(document.querySelector('.context-menu')).toBeNull();
    fireEvent.contextMenu(row('plain'));
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(document.querySelector('.context-menu')).toBeNull();
  });
});

describe('drops on tree rows', () => {
  const drop = (target: HTMLElement, files: File[]) => fireEvent.drop(target, { dataTransfer: { files, items: [] } });
  const file = (name: string, text: string, path?: string) => {
    const made = new File([text], name);
    if (path !== undefined) Object.defineProperty(made, 'path', { value: path });
    return made;
  };

  it.each([
    ['an absolute path', '/home/u/a.md', { name: 'a.md', filePath: '/home/u/a.md' }],
    ['a drive path', 'C:\\docs\\a.md', { name: 'a.md', filePath: 'C:\\docs\\a.md' }],
    ['a lower-case drive path', 'c:\\docs\\a.md', { name: 'a.md', filePath: 'a.md', content: 'text of a' }],
    ['a relative path', 'docs/a.md', { name: 'a.md', filePath: 'a.md', content: 'text of a' }],
    ['no path', undefined, { name: 'a.md', filePath: 'a.md', content: 'text of a' }],
  ])('a Markdown file with %s is added to the folder, other files left out', async (_kind, path, entry) => {
    const { onAddFiles, onFolderSelect } = renderTree();
    drop(row('plain'), [file('a.md', 'text of a', path), file('b.txt', 'b')]);
    await waitFor(() => expect(onAddFiles).toHaveBeenCalledWith([entry]));
    expect(onFolderSelect).toHaveBeenCalledWith(plain);
  });

  it('refuses a drop without Markdown files', () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const { onFolderSelect } = renderTree();
    drop(row('plain'), [file('b.txt', 'b'), file('notes.md.txt', 'c')]);
    expect(alert).toHaveBeenCalledWith('Only Markdown files (.md, .markdown, .mdx, .mdown) can be added');
    expect(onFolderSelect).not.toHaveBeenCalled();
  });

  it('ignores drags and drops on file rows', async () => {
    const { onAddFiles } = renderTree();
    fireEvent.dragEnter(row('notes.md'));
    expect(row('notes.md').classList.contains('drag-over')).toBe(false);
    drop(row('notes.md'), [file('a.md', 'a')]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(onAddFiles).not.toHaveBeenCalled();
  });

  it('highlights a folder row while a drag is over it and selects it on entry', () => {
    const { onFolderSelect } = renderTree();
    fireEvent.dragEnter(row('linked'));
    expect(row('linked').classList.contains('drag-over')).toBe(true);
    expect(onFolderSelect).toHaveBeenCalledWith(linked);
    fireEvent.dragLeave(row('linked'));
    expect(row('linked').classList.contains('drag-over')).toBe(false);
  });
});

describe('FileTree rendering', () => {
  // Nodes that count how often a row reads their name, which it does once
  // per render: a row rendered again without need shows up as a count.
  function countedTree(fileCount = 20) {
    const reads = new Map<string, number>();
    const counted = (node: TreeNode): TreeNode => {
      const copy: TreeNode = { ...node, children: node.children?.map(counted) };
      Object.defineProperty(copy, 'name', {
        enumerable: true,
        get: () => {
          reads.set(node.id, (reads.get(node.id) ?? 0) + 1);
          return node.name;
        },
      });
      return copy;
    };
    const files = Array.from({ length: fileCount }, (_, i): TreeNode => ({
      id: `n${i}`,
      name: `n${i}.md`,
      type: 'file',
      filePath: `/docs/n${i}.md`,
    }));
    const data = [counted(root), ...files.map(counted)];
    return { data, reads };
  }

  const base = { data: [] as TreeNode[], selectedNodeId: 'n1', expandedFolders: new Set(['root']) };
  const rendered = (reads: Map<string, number>, change: () => void) => {
    reads.clear();
    change();
    return [...reads.keys()].sort();
  };

  it.each<[string, (data: TreeNode[]) => Partial<FileTreeProps>, string[]]>([
    ['selecting another row', () => ({ selectedNodeId: 'n2' }), ['n1', 'n2']],
    ['opening a folder inside an open one', () => ({ expandedFolders: new Set(['root', 'p']) }), ['f1', 'f2', 'p']],
    ['selecting a row inside an open folder', () => ({ selectedNodeId: 'l' }), ['l', 'n1']],
    [
      'replacing one top-level node',
      (data) => ({ data: data.map((n) => (n.id === 'n5' ? { ...n, name: 'renamed.md' } : n)) }),
      ['n5'],
    ],
    [
      'new handlers from the parent',
      () => ({ onFileSelect: vi.fn(), onFolderToggle: vi.fn(), onAddFiles: vi.fn() }),
      [],
    ],
    // Long lists are handed over in blocks: rows far into one still render
    // once, and a change there stays there.
    ['selecting far down a long list', () => ({ selectedNodeId: 'n290' }), ['n1', 'n290']],
    [
      'replacing a node far down a long list',
      (data) => ({ data: data.map((n) => (n.id === 'n250' ? { ...n } : n)) }),
      ['n250'],
    ],
  ])('after %s renders only the rows that changed', (_, change, expected) => {
    const { data, reads } = countedTree(300);
    const props = { ...base, data };
    const view = renderTree(props);
    const names = rendered(reads, () =>
      view.rerender(
        <div>
          <FileTree {...props} {...change(data)} />
        </div>,
      ),
    );
    expect(names).toEqual(expected);
  });

  it('shows every row of a long list once, in order', () => {
    const { data } = countedTree(300);
    renderTree({ ...base, data });
    const ids = Array.from(document.querySelectorAll('.file-tree > .tree-node > .tree-item')).map(
      (el) => (el as HTMLElement).dataset.nodeId,
    );
    expect(ids).toEqual(data.map((node) => node.id));
  });

  it('calls the newest handlers of its parent from rows that did not render again', () => {
    const { data } = countedTree();
    const view = renderTree({ ...base, data });
    const newest = vi.fn();
    view.rerender(
      <div>
        <FileTree {...base} data={data} onFileSelect={newest} />
      </div>,
    );
    fireEvent.click(row('n3.md'));
    expect(newest).toHaveBeenCalledWith(data[4]);
  });
});

describe('long lists', () => {
  // jsdom lays nothing out: the scroll box stands at the viewport's top, and
  // every other element reports the list's first row at minus the scroll
  // offset. Rows keep their default metrics (a line and a margin: 31 px a
  // row) and the window's height is the visible height.
  let scrolled = 0;
  const pitch = DEFAULT_ROW_METRICS.line + DEFAULT_ROW_METRICS.margin;
  const scrollTo = (y: number) => {
    scrolled = y;
    fireEvent.scroll(document.querySelector('.file-tree')!);
  };
  beforeEach(() => {
    scrolled = 0;
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      const top = this.classList.contains('file-tree') ? 0 : -scrolled;
      return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
    });
  });

  const files = (count: number, from = 0) =>
    Array.from({ length: count }, (_, i): TreeNode => ({
      id: `n${from + i}`,
      name: `n${from + i}.md`,
      type: 'file',
      filePath: `/docs/n${from + i}.md`,
    }));
  // 2,000 rows: a folder of five files at position 10 and another far down,
  // among 1,998 files.
  const near: TreeNode = { id: 'near', name: 'near', type: 'folder', children: files(5, 9000) };
  const far: TreeNode = { id: 'far', name: 'far', type: 'folder', children: files(5, 9100) };
  const longList = [...files(10), near, ...files(1500, 10), far, ...files(488, 1510)];

  const mounted = () =>
    Array.from(
      document.querySelectorAll('.file-tree > .tree-node > .tree-item'),
      (el) => (el as HTMLElement).dataset.nodeId,
    );
  // The row lines the spacers stand in for: a spacer of k lines is k lines and
  // k - 1 margins high.
  const spacerLines = () =>
    Array.from(document.querySelectorAll<HTMLElement>('.file-tree > div:not(.tree-node)'), (el) =>
      el.style.display === 'none' ? 0 : (parseFloat(el.style.height) + DEFAULT_ROW_METRICS.margin) / pitch,
    );
  const shownLines = () => document.querySelectorAll('.file-tree .tree-item').length;

  it.each<[string, number, string[], string[]]>([
    ['at the top', 0, ['n0', 'near', 'n40'], ['n200', 'far']],
    ['scrolled to the folder far down', 1510 * pitch, ['far', 'n1500', 'n1520'], ['n0', 'n1200', 'n1999']],
    ['scrolled to the end', 2010 * pitch - window.innerHeight, ['n1997'], ['n0', 'far']],
  ])('mounts the rows near the visible part %s, the rest stood in for by spacers', (_, y, present, absent) => {
    renderTree({ data: longList, expandedFolders: new Set(['near', 'far']) });
    scrollTo(y);
    const ids = mounted();
    expect(ids).toEqual(expect.arrayContaining(present));
    for (const id of absent) expect(ids).not.toContain(id);
    expect(ids.length).toBeLessThan(200);
    // Mounted rows in order, and the spacers add up to the rows not mounted,
    // open folders' rows included: the scroll height stays that of all rows.
    expect(ids).toEqual(longList.map((n) => n.id).filter((id) => ids.includes(id)));
    expect(spacerLines().reduce((a, b) => a + b, 0) + shownLines()).toBe(2000 + 5 + 5);
  });

  it('keeps a row selected and its folder open when it is scrolled out and back', () => {
    const view = renderTree({ data: longList, selectedNodeId: 'n3', expandedFolders: new Set(['near']) });
    scrollTo(1000 * pitch);
    expect(screen.queryByText('n3.md')).toBeNull();
    expect(screen.queryByText('n9000.md')).toBeNull();
    view.rerender(
      <div>
        <FileTree data={longList} selectedNodeId="n4" expandedFolders={new Set(['near'])} />
      </div>,
    );
    scrollTo(0);
    expect(row('n3.md').classList.contains('selected')).toBe(false);
    expect(row('n4.md').classList.contains('selected')).toBe(true);
    expect(row('near').querySelector('.tree-arrow.expanded')).not.toBeNull();
    expect(screen.getByText('n9004.md')).toBeTruthy();
  });

  it('takes a drop on a folder row mounted by scrolling', async () => {
    const { onAddFiles, onFolderSelect } = renderTree({ data: longList, expandedFolders: new Set() });
    scrollTo(1511 * pitch);
    fireEvent.drop(row('far'), { dataTransfer: { files: [new File(['x'], 'a.md')], items: [] } });
    expect(onFolderSelect).toHaveBeenCalledWith(far);
    await waitFor(() => expect(onAddFiles).toHaveBeenCalledWith([{ name: 'a.md', filePath: 'a.md', content: 'x' }]));
  });
});
