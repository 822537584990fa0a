// What showing a document takes, as one chunk of its own: marked, DOMPurify
// and the conversion around them are a fifth of the page's code, and the first
// screen shows no document. See loadRendering.
export { renderDocument } from './documentRender';
export { makeWholeForPrinting } from './pieceWindow';
export { warmRenderer } from './markdown';
