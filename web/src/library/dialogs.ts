// The page's dialogs. One slot holds the dialog that is open, with what it
// needs (its target, the name being typed), so that a dialog without its
// target cannot be written down. A message is the one dialog that may come
// while another is open (a drop, a failed read from outside): it lies above
// that dialog, which stays as it was.

import type { MessageKind, TreeNode } from '../types';

export type PageDialog =
  | { kind: 'new-folder'; name: string }
  | { kind: 'new-subfolder'; parent: TreeNode; name: string }
  | { kind: 'rename'; target: TreeNode; name: string }
  | { kind: 'delete'; target: TreeNode; fromDisk: boolean }
  | { kind: 'import-options'; sourcePath: string }
  | { kind: 'importing'; progress: string }
  | { kind: 'unlink'; target: TreeNode }
  | { kind: 'about' };

export type DialogKind = PageDialog['kind'];

export interface Message {
  text: string;
  kind: MessageKind;
}

export interface DialogSlot {
  dialog: PageDialog | null;
  message: Message | null;
}

export const NO_DIALOGS: DialogSlot = { dialog: null, message: null };

export type DialogAction =
  | { type: 'open-dialog'; dialog: PageDialog }
  /** Closes the open dialog if it is of `kind`: an answer meant for one dialog never closes another. */
  | { type: 'close-dialog'; kind: DialogKind }
  /** The name typed into a dialog that asks for one. */
  | { type: 'type-name'; name: string }
  | { type: 'choose-disk-delete'; fromDisk: boolean }
  /** A newer message replaces one still shown. */
  | { type: 'tell'; message: Message }
  | { type: 'close-message' };

export function nextDialogs(slot: DialogSlot, action: DialogAction): DialogSlot {
  const { dialog } = slot;
  switch (action.type) {
    case 'open-dialog':
      return { ...slot, dialog: action.dialog };
    case 'close-dialog':
      return dialog?.kind === action.kind ? { ...slot, dialog: null } : slot;
    case 'type-name':
      if (dialog?.kind !== 'new-folder' && dialog?.kind !== 'new-subfolder' && dialog?.kind !== 'rename') return slot;
      return { ...slot, dialog: { ...dialog, name: action.name } };
    case 'choose-disk-delete':
      return dialog?.kind === 'delete' ? { ...slot, dialog: { ...dialog, fromDisk: action.fromDisk } } : slot;
    case 'tell':
      return { ...slot, message: action.message };
    case 'close-message':
      return slot.message ? { ...slot, message: null } : slot;
  }
}

/** What the dialogs' buttons do; the host renders the slot and calls these. */
export interface DialogAnswers {
  typeName(name: string): void;
  chooseDiskDelete(fromDisk: boolean): void;
  close(kind: DialogKind): void;
  closeMessage(): void;
  createFolder(): void;
  createSubfolder(): void;
  rename(): void;
  remove(): void;
  importFolder(recursive: boolean): void;
  unlink(): void;
}
