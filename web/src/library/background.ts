// Areas whose clicks belong to themselves: the tree rows, the dialogs' boxes,
// the tree toolbar's buttons, the title bar, the document toolbar and the
// document view. Every other click on the page clears the selection.
const SPARED = '.tree-item, .dialog, .toolbar-btn, .titlebar, .file-titlebar, .quillane';

export function isBackgroundClick(target: EventTarget | null): boolean {
  const element = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  if (!element) return true;
  return element.closest(SPARED) === null;
}
