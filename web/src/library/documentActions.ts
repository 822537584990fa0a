// Document actions: printing, Save as PDF and showing a file in the file
// manager. Both print entries open the print dialog; Save as PDF asks the
// shell to start it on its Print to File printer, with a PDF named after the
// document. Either job carries the document's name.

import { errorText, invoke } from '../bridge';
import type { TreeNode } from '../types';
import type { LibraryStore } from './store';

export const SHOW_IN_FILE_MANAGER = 'Show in File Manager';

interface PrintTexts {
  /** What the shell sets the dialog up for. */
  output: 'printer' | 'pdf';
  clicked: string;
  opened: string;
  failed: string;
}

const PRINT: PrintTexts = {
  output: 'printer',
  clicked: '🖨️ Print button clicked!',
  opened: '✅ Print dialog opened',
  failed: '❌ Error printing:',
};

const SAVE_AS_PDF: PrintTexts = {
  output: 'pdf',
  clicked: '💾 Save as PDF button clicked!',
  opened: '✅ Print dialog opened for PDF export',
  failed: '❌ Error opening PDF dialog:',
};

async function openPrintDialog(texts: PrintTexts, documentName: string | undefined) {
  console.log(texts.clicked);
  try {
    await invoke('print_document', { output: texts.output, ...(documentName ? { documentName } : {}) });
    console.log(texts.opened);
  } catch (error) {
    console.error(texts.failed, error);
    window.alert(`Error opening print dialog: ${errorText(error)}`);
  }
}

/** Reveals a file: `open -R path`, which the shell turns into the file manager's "show item". */
export async function revealInFileManager(target: Pick<TreeNode, 'name' | 'type' | 'filePath'>) {
  console.log('Show in Finder called for:', target.name, 'Type:', target.type, 'Path:', target.filePath);
  console.log('Opening in Finder:', target.filePath);
  try {
    await invoke('plugin:shell|execute', { program: 'open', args: ['-R', target.filePath], options: {} });
    console.log('✅ File revealed in Finder');
  } catch (error) {
    console.error('❌ Error showing in Finder:', error);
    window.alert(`Error opening in Finder: ${errorText(error)}`);
  }
}

// The document menu acts on the document shown when its entry is chosen.
export function documentActions(store: LibraryStore) {
  const shown = () => store.get().shown;
  return {
    print: () => void openPrintDialog(PRINT, shown()?.name),
    saveAsPdf: () => void openPrintDialog(SAVE_AS_PDF, shown()?.name),
    showInFileManager: (node?: TreeNode) => {
      const target = node ?? shown();
      if (target) void revealInFileManager(target);
    },
  };
}
