import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { RecentFilesList } from './RecentFilesList';

const files = [
  { filePath: '/a/notes.md', name: 'notes.md', timestamp: 3 },
  { filePath: '/b/notes.md', name: 'notes.md', timestamp: 2 },
  { filePath: '/c/todo.md', name: 'todo.md', timestamp: 1 },
];
const rows = () => Array.from(document.querySelectorAll('.recent-file-item')) as HTMLElement[];
const menu = () => document.querySelector('.context-menu') as HTMLElement | null;

describe('RecentFilesList', () => {
  it('without entries shows the empty state and no menu', () => {
    render(<RecentFilesList files={[]} onFileSelect={() => {}} />);
    expect(screen.getByText('No recent files')).toBeTruthy();
    expect(screen.getByText('Files you open will appear here')).toBeTruthy();
    expect(document.querySelector('.empty-icon')).toBeTruthy();
    fireEvent.contextMenu(document.querySelector('.recent-files-empty')!);
    expect(menu()).toBeNull();
  });

  it.each([
    ['/b/notes.md', [false, true, false]],
    [undefined, [false, false, false]],
  ])('highlights the row of the document on view (%s) only', (current, selected) => {
    render(<RecentFilesList files={files} currentFilePath={current} onFileSelect={() => {}} />);
    expect(rows().map((r) => r.textContent)).toEqual(['notes.md', 'notes.md', 'todo.md']);
    expect(rows().map((r) => r.classList.contains('selected'))).toEqual(selected);
  });

  it('a row opens its entry; its menu moves or removes that entry and closes', () => {
    const onFileSelect = vi.fn();
    const onMoveToTree = vi.fn();
    const onDeleteFromRecent = vi.fn();
    render(
      <RecentFilesList
        files={files}
        onFileSelect={onFileSelect}
        onMoveToTree={onMoveToTree}
        onDeleteFromRecent={onDeleteFromRecent}
      />,
    );
    fireEvent.click(rows()[2]);
    expect(onFileSelect).toHaveBeenCalledWith(files[2]);

    fireEvent.contextMenu(rows()[0], { clientX: 40, clientY: 50 });
    expect([menu()!.style.left, menu()!.style.top]).toEqual(['40px', '50px']);
    expect(Array.from(menu()!.children).map((el) => [el.className, el.textContent])).toEqual([
      ['context-menu-item', 'Move to Tree View'],
      ['context-menu-divider', ''],
      ['context-menu-item danger', 'Delete from Recent'],
    ]);

    // A right click on another row moves the menu there, for that entry.
    fireEvent.mouseDown(rows()[1], { button: 2 });
    fireEvent.contextMenu(rows()[1], { clientX: 45, clientY: 80 });
    expect(document.querySelectorAll('.context-menu')).toHaveLength(1);
    expect(menu()!.style.top).toBe('80px');
    fireEvent.click(within(menu()!).getByRole('button', { name: 'Move to Tree View' }));
    expect(onMoveToTree).toHaveBeenCalledWith(files[1]);
    expect(menu()).toBeNull();

    fireEvent.contextMenu(rows()[2], { clientX: 1, clientY: 1 });
    fireEvent.click(within(menu()!).getByRole('button', { name: 'Delete from Recent' }));
    expect(onDeleteFromRecent).toHaveBeenCalledWith(files[2]);

    fireEvent.contextMenu(rows()[2], { clientX: 1, clientY: 1 });
    fireEvent.mouseDown(document.body);
    expect(menu()).toBeNull();
    fireEvent.contextMenu(rows()[2], { clientX: 1, clientY: 1 });
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(menu()).toBeNull();
    expect(onFileSelect).toHaveBeenCalledOnce();
  });

  it('offers only the actions it is given', () => {
    render(<RecentFilesList files={files} onFileSelect={() => {}} onDeleteFromRecent={() => {}} />);
    fireEvent.contextMenu(rows()[0]);
    expect(Array.from(menu()!.children).map((el) => el.textContent)).toEqual(['Delete from Recent']);
  });
});
