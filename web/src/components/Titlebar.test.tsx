import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Titlebar } from './Titlebar';
import type { ViewMode } from '../types';
import { ViewSidebar } from './ViewSidebar';
import { MOVE_WINDOW_ATTRIBUTE } from '../wireNames';

describe('Titlebar', () => {
  it.each([
    [undefined, 'Quillane'],
    ['', 'Quillane'],
    ['notes.md', 'Quillane - notes.md'],
  ])('with the document %j reads %j', (fileName, title) => {
    render(<Titlebar fileName={fileName} isSidebarCollapsed={false} onToggleSidebar={() => {}} />);
    expect(document.querySelector('.title-text')?.textContent).toBe(title);
  });

  it.each([
    [false, 'Hide Sidebar'],
    [true, 'Show Sidebar'],
  ])('collapsed %s: the toggle says "%s"', (collapsed, tooltip) => {
    const onToggleSidebar = vi.fn();
    render(<Titlebar isSidebarCollapsed={collapsed} onToggleSidebar={onToggleSidebar} />);
    const toggle = screen.getByRole('button', { name: 'Toggle Sidebar' });
    expect(toggle.title).toBe(tooltip);
    expect(toggle.classList.contains('collapsed')).toBe(collapsed);
    fireEvent.click(toggle);
    expect(onToggleSidebar).toHaveBeenCalledOnce();
  });

  it('only the bar itself is a window-move handle', () => {
    render(<Titlebar fileName="a.md" isSidebarCollapsed={false} onToggleSidebar={() => {}} />);
    const handles = Array.from(document.querySelectorAll(`[${MOVE_WINDOW_ATTRIBUTE}]`)).filter(
      (el) => el.getAttribute(MOVE_WINDOW_ATTRIBUTE) !== 'false',
    );
    expect(handles).toEqual([document.querySelector('.titlebar')]);
  });
});

describe('ViewSidebar', () => {
  const activeButton = () =>
    Array.from(document.querySelectorAll('.sidebar-btn.active')).map((b) => b.getAttribute('data-tooltip'));

  it.each([
    ['database', 'Database'],
    ['recent', 'Recent Files'],
  ] as [ViewMode, string][])('in the %s view marks "%s" and switches views', (mode, label) => {
    const onViewModeChange = vi.fn();
    const onShowInfo = vi.fn();
    render(<ViewSidebar viewMode={mode} onViewModeChange={onViewModeChange} onShowInfo={onShowInfo} />);
    expect(activeButton()).toEqual([label]);
    for (const name of ['Database', 'Recent Files', 'About']) fireEvent.click(screen.getByRole('button', { name }));
    expect(onViewModeChange.mock.calls).toEqual([['database'], ['recent']]);
    expect(onShowInfo).toHaveBeenCalledOnce();
    expect(
      Array.from(document.querySelectorAll('.sidebar-btn')).map((b) => [
        b.getAttribute('data-tooltip'),
        b.hasAttribute('title'),
      ]),
    ).toEqual([
      ['Database', false],
      ['Recent Files', false],
      ['About', false],
    ]);
  });
});
