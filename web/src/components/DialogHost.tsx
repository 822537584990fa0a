import type { DialogAnswers, DialogSlot, PageDialog } from '../library/dialogs';
import { AboutDialog } from './AboutDialog';
import {
  ConfirmDeleteDialog,
  ImportingDialog,
  ImportOptionsDialog,
  MessageDialog,
  NewFolderDialog,
  NewSubfolderDialog,
  RenameDialog,
  UnlinkSourceDialog,
} from './Dialogs';

export interface DialogHostProps {
  dialogs: DialogSlot;
  answers: DialogAnswers;
}

/** The open dialog of the page's slot, and a message above it. */
export function DialogHost({ dialogs, answers }: DialogHostProps) {
  return (
    <>
      {dialogs.dialog && <OpenDialog dialog={dialogs.dialog} answers={answers} />}
      {dialogs.message && (
        <MessageDialog text={dialogs.message.text} kind={dialogs.message.kind} onClose={answers.closeMessage} />
      )}
    </>
  );
}

function OpenDialog({ dialog, answers }: { dialog: PageDialog; answers: DialogAnswers }) {
  const cancel = () => answers.close(dialog.kind);
  switch (dialog.kind) {
    case 'new-folder':
      return (
        <NewFolderDialog
          value={dialog.name}
          onChange={answers.typeName}
          onConfirm={answers.createFolder}
          onCancel={cancel}
        />
      );
    case 'new-subfolder':
      return (
        <NewSubfolderDialog
          value={dialog.name}
          onChange={answers.typeName}
          onConfirm={answers.createSubfolder}
          onCancel={cancel}
        />
      );
    case 'rename':
      return (
        <RenameDialog value={dialog.name} onChange={answers.typeName} onConfirm={answers.rename} onCancel={cancel} />
      );
    case 'delete':
      return (
        <ConfirmDeleteDialog
          target={dialog.target}
          deleteFromDisk={dialog.fromDisk}
          onDeleteFromDiskChange={answers.chooseDiskDelete}
          onConfirm={answers.remove}
          onCancel={cancel}
        />
      );
    case 'import-options':
      return <ImportOptionsDialog onImport={answers.importFolder} onCancel={cancel} />;
    case 'importing':
      return <ImportingDialog progress={dialog.progress} />;
    case 'unlink':
      return <UnlinkSourceDialog target={dialog.target} onConfirm={answers.unlink} onCancel={cancel} />;
    case 'about':
      return <AboutDialog onClose={cancel} />;
  }
}
