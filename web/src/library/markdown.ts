import { marked } from 'marked';
import DOMPurify from 'dompurify';
import { anchorBlockRules } from './anchoredRules';

anchorBlockRules();

// Style sheets and forms in a document could restyle or overlay the page's own
// chrome, so they go along with everything that could run script.
const SANITIZE = { FORBID_TAGS: ['style', 'form'] };

export const PARSE_ERROR_HTML = '<p>Error parsing markdown content</p>';

// Returns the sanitised document as a fragment rather than as text: handing the
// fragment to the page spares serialising and parsing a large document again.
export function renderMarkdown(text: string): DocumentFragment {
  let html: string;
  try {
    html = marked(text) as string;
  } catch (error) {
    console.error('Error parsing markdown:', error);
    html = PARSE_ERROR_HTML;
  }
  return DOMPurify.sanitize(html, { ...SANITIZE, RETURN_DOM_FRAGMENT: true });
}
