import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { StrictMode, useState, type ReactElement } from 'react';
import { describe, expect, it, vi } from 'vitest';
import {
  ConfirmDeleteDialog,
  ImportingDialog,
  ImportOptionsDialog,
  MessageDialog,
  NewSubfolderDialog,
  RenameDialog,
  UnlinkSourceDialog,
} from './Dialogs';
import type { MessageKind } from '../types';

const confirm = vi.fn();
const cancel = vi.fn();
const folder = { name: 'Docs', type: 'folder' as const, sourcePath: '/home/u/docs' };

// Each dialog, the control that takes the focus when it opens, and what
// Enter and Escape call wherever the focus is inside it (the message dialog's
// OK is its `onClose`, here `confirm`).
type Act = 'confirm' | 'cancel' | null;
const keyCases: [string, () => ReactElement, string, { Enter: Act; Escape: Act }][] = [
  [
    'Rename',
    () => <RenameDialog value="a.md" onChange={() => {}} onConfirm={confirm} onCancel={cancel} />,
    'a.md',
    { Enter: 'confirm', Escape: 'cancel' },
  ],
  [
    'New Subfolder',
    () => <NewSubfolderDialog value="Sub" onChange={() => {}} onConfirm={confirm} onCancel={cancel} />,
    'Sub',
    { Enter: 'confirm', Escape: 'cancel' },
  ],
  [
    'Confirm Delete',
    () => (
      <ConfirmDeleteDialog
        target={{ name: 'a.md', type: 'file' }}
        deleteFromDisk={false}
        onDeleteFromDiskChange={() => {}}
        onConfirm={confirm}
        onCancel={cancel}
      />
    ),
    'Cancel',
    { Enter: null, Escape: null },
  ],
  [
    'Unlink Source',
    () => <UnlinkSourceDialog target={folder} onConfirm={confirm} onCancel={cancel} />,
    'Cancel',
    { Enter: null, Escape: 'cancel' },
  ],
  [
    'Import Options',
    () => <ImportOptionsDialog onImport={confirm} onCancel={cancel} />,
    'Cancel',
    { Enter: null, Escape: null },
  ],
  [
    'message',
    () => <MessageDialog text="Done" kind="notice" onClose={confirm} />,
    'OK',
    { Enter: 'confirm', Escape: 'confirm' },
  ],
];

// What a person sees of the focused control: a field's text or a button's label.
const focused = () => {
  const element = document.activeElement as HTMLInputElement | null;
  return element?.tagName === 'INPUT' && element.type === 'text' ? element.value : element?.textContent;
};

describe('page dialogs', () => {
  it.each(keyCases)('%s: Enter and Escape', (_name, dialog, _first, acts) => {
    for (const key of ['Enter', 'Escape'] as const) {
      confirm.mockClear();
      cancel.mockClear();
      const { unmount } = render(dialog());
      fireEvent.keyDown(document.activeElement!, { key });
      expect([confirm.mock.calls.length, cancel.mock.calls.length]).toEqual([
        acts[key] === 'confirm' ? 1 : 0,
        acts[key] === 'cancel' ? 1 : 0,
      ]);
      unmount();
    }
  });

  it.each(keyCases)('%s: takes the focus, keeps Tab inside and gives the focus back', async (_name, dialog, first) => {
    const page = render(<button type="button">behind</button>);
    const behind = screen.getByRole('button', { name: 'behind' });
    behind.focus();
    const { unmount } = render(dialog());
    expect(focused()).toBe(first);
    const box = screen.getByRole('dialog');
    const controls = Array.from(box.querySelectorAll('input, button:not([disabled])'));
    const seen = new Set<Element>();
    for (let i = 0; i <= controls.length; i++) {
      fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
      expect(box.contains(document.activeElement)).toBe(true);
      seen.add(document.activeElement!);
    }
    // Every control is reached and the walk wraps around; Shift+Tab walks back.
    expect(seen.size).toBe(controls.length);
    const at = document.activeElement;
    fireEvent.keyDown(at!, { key: 'Tab' });
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(at);
    unmount();
    await waitFor(() => expect(document.activeElement).toBe(behind));
    page.unmount();
  });

  it('keeps the focus under the development double mount', () => {
    vi.useFakeTimers();
    try {
      render(<button type="button">behind</button>);
      screen.getByRole('button', { name: 'behind' }).focus();
      render(
        <StrictMode>
          <RenameDialog value="a.md" onChange={() => {}} onConfirm={confirm} onCancel={cancel} />
        </StrictMode>,
      );
      // The focus goes back after a close in a timer; the remount is no close.
      vi.runAllTimers();
      expect(focused()).toBe('a.md');
    } finally {
      vi.useRealTimers();
    }
  });

  it('only the dialog on top takes the keys; closing it gives the focus back to the one below', async () => {
    cancel.mockClear();
    const close = vi.fn();
    const rename = <RenameDialog value="a.md" onChange={() => {}} onConfirm={confirm} onCancel={cancel} />;
    const { rerender } = render(<>{rename}</>);
    const field = screen.getByDisplayValue('a.md');
    rerender(
      <>
        {rename}
        <MessageDialog text="1 file(s) skipped (already exists)" kind="notice" onClose={close} />
      </>,
    );
    expect(focused()).toBe('OK');
    fireEvent.keyDown(field, { key: 'Escape' });
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect([close.mock.calls.length, cancel.mock.calls.length, focused()]).toEqual([1, 0, 'OK']);
    rerender(<>{rename}</>);
    await waitFor(() => expect(document.activeElement).toBe(field));
  });

  it.each([
    ['Rename', RenameDialog, 'New Name', 'Rename'],
    ['New Subfolder', NewSubfolderDialog, 'Folder name', 'Create'],
  ])('%s: focused field, and no confirm on a blank name', (_name, Dialog, placeholder, label) => {
    function Bound() {
      const [value, setValue] = useState('notes.md');
      return <Dialog value={value} onChange={setValue} onConfirm={confirm} onCancel={cancel} />;
    }
    confirm.mockClear();
    render(<Bound />);
    const field = screen.getByPlaceholderText(placeholder);
    expect(document.activeElement).toBe(field);
    const button = () => screen.getByRole('button', { name: label }) as HTMLButtonElement;

    for (const [text, blank] of [
      ['   ', true],
      ['', true],
      [' x ', false],
    ] as const) {
      fireEvent.change(field, { target: { value: text } });
      expect(button().disabled).toBe(blank);
      fireEvent.keyDown(field, { key: 'Enter' });
      fireEvent.click(button());
    }
    // Only the non-blank name confirmed, once by Enter and once by the button.
    expect(confirm).toHaveBeenCalledTimes(2);
  });

  it('Confirm Delete asks about the disk only for a ticked file', () => {
    function Bound({ type }: { type: 'file' | 'folder' }) {
      const [fromDisk, setFromDisk] = useState(false);
      return (
        <ConfirmDeleteDialog
          target={{ name: 'a.md', type }}
          deleteFromDisk={fromDisk}
          onDeleteFromDiskChange={setFromDisk}
          onConfirm={confirm}
          onCancel={cancel}
        />
      );
    }
    const question = () => screen.getByRole('dialog').querySelector('p')?.textContent;
    const { unmount } = render(<Bound type="folder" />);
    expect(screen.queryByRole('checkbox')).toBeNull();
    expect(question()).toBe('Are you sure you want to remove "a.md"?');
    unmount();

    render(<Bound type="file" />);
    const box = screen.getByRole('checkbox') as HTMLInputElement;
    expect(box.checked).toBe(false);
    fireEvent.click(screen.getByText('Also delete from disk'));
    expect(box.checked).toBe(true);
    expect(question()).toBe('Are you sure you want to remove "a.md" and move the file to the Trash?');
    fireEvent.click(box);
    expect(question()).toBe('Are you sure you want to remove "a.md"?');
  });

  it('the progress dialog has nothing to close it with, and holds the focus on its box', () => {
    render(<ImportingDialog progress="Scanning for Markdown files..." />);
    expect(screen.getByRole('heading', { name: 'Importing Folder' })).toBeTruthy();
    expect(screen.getByText('Scanning for Markdown files...')).toBeTruthy();
    expect(screen.queryAllByRole('button')).toEqual([]);
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('dialog'));
  });

  it('Unlink Source names the folder and its disk path', () => {
    render(<UnlinkSourceDialog target={folder} onConfirm={confirm} onCancel={cancel} />);
    const text = screen.getByRole('dialog').querySelector('p')!;
    expect(text.textContent).toBe(
      'Remove the sync link from "Docs"?The folder and its files will remain, but it will no longer sync with:/home/u/docs',
    );
    expect(text.querySelectorAll('br')).toHaveLength(3);
    expect(screen.getByText('/home/u/docs').style.fontFamily).toBe('monospace');
  });

  it('Import Options: each button passes its choice', () => {
    const onImport = vi.fn();
    render(<ImportOptionsDialog onImport={onImport} onCancel={cancel} />);
    const labels = screen.getAllByRole('button').map((b) => b.textContent);
    expect(labels).toEqual(['Cancel', 'Only This Folder', 'Include Subfolders']);
    fireEvent.click(screen.getByRole('button', { name: 'Only This Folder' }));
    fireEvent.click(screen.getByRole('button', { name: 'Include Subfolders' }));
    expect(onImport.mock.calls).toEqual([[false], [true]]);
  });

  it.each([
    ['success', 'Success'],
    ['error', 'Error'],
    ['notice', 'Notice'],
  ] as [MessageKind, string][])('a %s message is headed "%s"', (kind, heading) => {
    const onClose = vi.fn();
    render(<MessageDialog text={'Line one\nline two'} kind={kind} onClose={onClose} />);
    expect(screen.getByRole('heading').textContent).toBe(heading);
    expect(screen.getByRole('dialog').querySelector('p')?.textContent).toBe('Line one\nline two');
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect(onClose).toHaveBeenCalledOnce();
  });
});
