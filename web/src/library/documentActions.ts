// Document actions: printing, Save as PDF and showing a file in the file
// manager. Both print entries open the same print dialog, whose Print to File
// makes the PDF; only their console lines differ.

import { useRef } from 'react';
import { errorText, invoke } from '../bridge';
import type { TreeNode } from '../types';

export const SHOW_IN_FILE_MANAGER = 'Show in File Manager';

interface PrintTexts {
  clicked: string;
  opened: string;
  failed: string;
}

const PRINT: PrintTexts = {
  clicked: '🖨️ Print button clicked!',
  opened: '✅ Print dialog opened',
  failed: '❌ Error printing:',
};

const SAVE_AS_PDF: PrintTexts = {
  clicked: '💾 Save as PDF button clicked!',
  opened: '✅ Print dialog opened for PDF export',
  failed: '❌ Error opening PDF dialog:',
};

async function openPrintDialog(texts: PrintTexts) {
  console.log(texts.clicked);
  try {
    await invoke('print_document');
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

export function useDocumentActions(shownDocument: TreeNode | null) {
  // The document menu acts on the document shown when its entry is chosen.
  const shown = useRef(shownDocument);
  shown.current = shownDocument;

  return {
    handlePrint: () => void openPrintDialog(PRINT),
    handleSaveAsPDF: () => void openPrintDialog(SAVE_AS_PDF),
    handleShowInFinder: (node?: TreeNode) => {
      const target = node ?? shown.current;
      if (target) void revealInFileManager(target);
    },
  };
}
