import { useRef, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';
import type { MessageKind } from '../types';
import { DialogLayer, useModalDialog, type DialogKeys } from './modalDialog';

// The paragraphs' colour comes from the style sheet, which gives the dark
// scheme a lighter grey that stays readable on the dark box.
const TEXT: CSSProperties = { margin: '16px 0', fontSize: '14px', lineHeight: 1.4 };

function Dialog({
  title,
  children,
  style,
  keys,
}: {
  title: string;
  children: ReactNode;
  style?: CSSProperties;
  keys?: DialogKeys;
}) {
  const box = useRef<HTMLDivElement>(null);
  useModalDialog(box, DialogLayer.page, keys);
  return (
    <div className="dialog-overlay">
      <div className="dialog" role="dialog" aria-modal="true" aria-label={title} style={style} ref={box} tabIndex={-1}>
        <h3>{title}</h3>
        {children}
      </div>
    </div>
  );
}

function NameDialog(props: {
  title: string;
  placeholder: string;
  confirmLabel: string;
  value: string;
  onChange: (value: string) => void;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const blank = props.value.trim() === '';
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && !blank) props.onConfirm();
    else if (e.key === 'Escape') props.onCancel();
  };
  return (
    <Dialog title={props.title}>
      <input
        className="dialog-input"
        type="text"
        placeholder={props.placeholder}
        autoFocus
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <div className="dialog-buttons">
        <button type="button" className="btn-cancel" onClick={props.onCancel}>
          Cancel
        </button>
        <button type="button" className="btn-primary" disabled={blank} onClick={props.onConfirm}>
          {props.confirmLabel}
        </button>
      </div>
    </Dialog>
  );
}

export interface NameDialogProps {
  value: string;
  onChange: (value: string) => void;
  onConfirm: () => void;
  onCancel: () => void;
}

export const RenameDialog = (props: NameDialogProps) => (
  <NameDialog title="Rename" placeholder="New Name" confirmLabel="Rename" {...props} />
);

export const NewFolderDialog = (props: NameDialogProps) => (
  <NameDialog title="New Folder" placeholder="Folder name" confirmLabel="Create" {...props} />
);

export const NewSubfolderDialog = (props: NameDialogProps) => (
  <NameDialog title="New Subfolder" placeholder="Folder name" confirmLabel="Create" {...props} />
);

export interface ConfirmDeleteDialogProps {
  target: { name: string; type: 'file' | 'folder' };
  deleteFromDisk: boolean;
  onDeleteFromDiskChange: (value: boolean) => void;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDeleteDialog({
  target,
  deleteFromDisk,
  onDeleteFromDiskChange,
  onConfirm,
  onCancel,
}: ConfirmDeleteDialogProps) {
  return (
    <Dialog title="Confirm Delete">
      <p style={TEXT}>
        {deleteFromDisk
          ? `Are you sure you want to remove "${target.name}" and move the file to the Trash?`
          : `Are you sure you want to remove "${target.name}"?`}
      </p>
      {target.type === 'file' && (
        <label style={{ display: 'flex', alignItems: 'center', gap: '8px', margin: '16px 0' }}>
          <input type="checkbox" checked={deleteFromDisk} onChange={(e) => onDeleteFromDiskChange(e.target.checked)} />
          <span style={{ fontSize: '13px' }}>Also delete from disk</span>
        </label>
      )}
      <div className="dialog-buttons">
        <button type="button" className="btn-cancel" data-initial-focus onClick={onCancel}>
          Cancel
        </button>
        <button
          type="button"
          className="btn-primary"
          style={{ backgroundColor: '#dc3545', borderColor: '#dc3545' }}
          onClick={onConfirm}
        >
          Delete
        </button>
      </div>
    </Dialog>
  );
}

export function ImportingDialog({ progress }: { progress: string }) {
  return (
    <Dialog title="Importing Folder" style={{ textAlign: 'center', minWidth: '300px' }}>
      <div style={{ margin: '24px 0', display: 'flex', flexDirection: 'column', alignItems: 'center', gap: '16px' }}>
        <div
          className="spinner"
          style={{
            border: '3px solid #f3f3f3',
            borderTop: '3px solid #007AFF',
            borderRadius: '50%',
            width: '40px',
            height: '40px',
            animation: 'spin 1s linear infinite',
          }}
        />
        <p style={{ margin: 0, fontSize: '14px' }}>{progress}</p>
      </div>
    </Dialog>
  );
}

export interface UnlinkSourceDialogProps {
  target: { name: string; sourcePath?: string };
  onConfirm: () => void;
  onCancel: () => void;
}

export function UnlinkSourceDialog({ target, onConfirm, onCancel }: UnlinkSourceDialogProps) {
  return (
    <Dialog title="Unlink Source" keys={{ onEscape: onCancel }}>
      <p style={TEXT}>
        {`Remove the sync link from "${target.name}"?`}
        <br />
        <br />
        The folder and its files will remain, but it will no longer sync with:
        <br />
        <span style={{ fontFamily: 'monospace', fontSize: '12px', color: '#999' }}>{target.sourcePath}</span>
      </p>
      <div className="dialog-buttons">
        <button type="button" className="btn-cancel" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="btn-primary" onClick={onConfirm}>
          Unlink
        </button>
      </div>
    </Dialog>
  );
}

export interface ImportOptionsDialogProps {
  onImport: (recursive: boolean) => void;
  onCancel: () => void;
}

export function ImportOptionsDialog({ onImport, onCancel }: ImportOptionsDialogProps) {
  return (
    <Dialog title="Import Options">
      <p style={TEXT}>How would you like to import this folder?</p>
      <div className="dialog-buttons">
        <button type="button" className="btn-cancel" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="btn-secondary" onClick={() => onImport(false)}>
          Only This Folder
        </button>
        <button type="button" className="btn-primary" onClick={() => onImport(true)}>
          Include Subfolders
        </button>
      </div>
    </Dialog>
  );
}

const MESSAGE_HEADINGS: Record<MessageKind, string> = {
  success: 'Success',
  error: 'Error',
  notice: 'Notice',
};

export interface MessageDialogProps {
  text: string;
  kind: MessageKind;
  onClose: () => void;
}

export function MessageDialog({ text, kind, onClose }: MessageDialogProps) {
  return (
    <Dialog title={MESSAGE_HEADINGS[kind]} keys={{ onEscape: onClose, onEnter: onClose }}>
      <p style={TEXT}>{text}</p>
      <div className="dialog-buttons">
        <button type="button" className="btn-primary" onClick={onClose}>
          OK
        </button>
      </div>
    </Dialog>
  );
}
