import { fireEvent, render, screen } from '@testing-library/react';
import { useState, type ReactElement } from 'react';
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

// Each dialog with the element that has the focus when keys are pressed, and
// what Enter and Escape should call there.
const keyCases: [string, () => ReactElement, string, { Enter: boolean; Escape: boolean }][] = [
  ['Rename', () => <RenameDialog value="a.md" onChange={() => {}} onConfirm={confirm} onCancel={cancel} />, 'textbox', { Enter: true, Escape: true }],
  ['New Subfolder', () => <NewSubfolderDialog value="Sub" onChange={() => {}} onConfirm={confirm} onCancel={cancel} />, 'textbox', { Enter: true, Escape: true }],
  ['Confirm Delete', () => <ConfirmDeleteDialog target={folder} deleteFromDisk={false} onDeleteFromDiskChange={() => {}} onConfirm={confirm} onCancel={cancel} />, 'dialog', { Enter: false, Escape: false }],
  ['Unlink Source', () => <UnlinkSourceDialog target={folder} onConfirm={confirm} onCancel={cancel} />, 'dialog', { Enter: false, Escape: false }],
  ['Import Options', () => <ImportOptionsDialog onImport={confirm} onCancel={cancel} />, 'dialog', { Enter: false, Escape: false }],
  ['message', () => <MessageDialog text="Done" kind="notice" onClose={cancel} />, 'dialog', { Enter: false, Escape: false }],
];

describe('page dialogs', () => {
  it.each(keyCases)('%s: Enter and Escape', (_name, dialog, target, acts) => {
    for (const key of ['Enter', 'Escape'] as const) {
      confirm.mockClear();
      cancel.mockClear();
      const { unmount } = render(dialog());
      fireEvent.keyDown(screen.getByRole(target), { key });
      expect(key === 'Enter' ? confirm.mock.calls.length : cancel.mock.calls.length).toBe(acts[key] ? 1 : 0);
      expect(key === 'Enter' ? cancel : confirm).not.toHaveBeenCalled();
      unmount();
    }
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

    for (const [text, blank] of [['   ', true], ['', true], [' x ', false]] as const) {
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
        <ConfirmDeleteDialog target={{ name: 'a.md', type }} deleteFromDisk={fromDisk} onDeleteFromDiskChange={setFromDisk} onConfirm={confirm} onCancel={cancel} />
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

  it('the progress dialog has nothing to close it with', () => {
    render(<ImportingDialog progress="Scanning for Markdown files..." />);
    expect(screen.getByRole('heading', { name: 'Importing Folder' })).toBeTruthy();
    expect(screen.getByText('Scanning for Markdown files...')).toBeTruthy();
    expect(screen.queryAllByRole('button')).toEqual([]);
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
