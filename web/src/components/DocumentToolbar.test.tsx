import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { DocumentToolbar } from './DocumentToolbar';

const entries = () => screen.queryAllByRole('menuitem').map((item) => item.querySelector('span')?.textContent);
const options = () => screen.getByRole('button', { name: 'Document options' });

describe('DocumentToolbar', () => {
  it('offers nothing without a document', () => {
    render(<DocumentToolbar />);
    expect(screen.getByText('No file selected')).toBeTruthy();
    expect((options() as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    [
      'a file on disk',
      '/docs/notes.md',
      ['Source', 'Preview', 'Print', 'Save as PDF', 'Show in File Manager', 'Rename', 'Delete'],
    ],
    ['a file without a path', 'notes.md', ['Source', 'Preview', 'Print', 'Save as PDF', 'Rename', 'Delete']],
  ])('the menu of %s', (_kind, filePath, labels) => {
    render(<DocumentToolbar filePath={filePath} fileName="notes.md" />);
    expect(screen.getByText(filePath)).toBeTruthy();
    fireEvent.click(options());
    expect(entries()).toEqual(labels);
  });

  it.each([
    [false, 'Preview', 'Source'],
    [true, 'Source', 'Preview'],
  ])('source mode %s marks %s, and either entry toggles', (isSourceMode, marked, other) => {
    const onToggleSourceMode = vi.fn();
    render(
      <DocumentToolbar
        filePath="/d/a.md"
        fileName="a.md"
        isSourceMode={isSourceMode}
        onToggleSourceMode={onToggleSourceMode}
      />,
    );
    fireEvent.click(options());
    const active = document.querySelector('.dropdown-menu-item.active')!;
    expect(active.querySelector('span')?.textContent).toBe(marked);
    expect(active.querySelector('.checkmark')?.textContent).toBe('✓');
    fireEvent.click(active);
    fireEvent.click(options());
    fireEvent.click(screen.getByText(other));
    expect(onToggleSourceMode).toHaveBeenCalledTimes(2);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('closes on a press outside or on Escape, not on a press inside', () => {
    render(<DocumentToolbar filePath="/d/a.md" fileName="a.md" />);
    fireEvent.click(options());
    fireEvent.mouseDown(screen.getByText('Print'));
    expect(screen.queryByRole('menu')).not.toBeNull();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(options());
    fireEvent.keyDown(options(), { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
