import { marked } from 'marked';
import DOMPurify from 'dompurify';
import { anchorBlockRules } from './anchoredRules';

anchorBlockRules();

// Style sheets and forms in a document could restyle or overlay the page's own
// chrome, so they go along with everything that could run script. Links keep
// any scheme but those that run script (javascript:, vbscript:, data:):
// file: and application links are the desktop's to open or refuse. Every
// piece is read as the inside of a body, as the page inserts it: a piece that
// starts with a comment or a head element must not lose what follows.
const SANITIZE = { FORBID_TAGS: ['style', 'form'], ALLOW_UNKNOWN_PROTOCOLS: true, FORCE_BODY: true };

export const PARSE_ERROR_HTML = '<p>Error parsing markdown content</p>';

// Returns the sanitised document as a fragment rather than as text: handing the
// fragment to the page spares serialising and parsing a large document again.
export function sanitize(html: string): DocumentFragment {
  return DOMPurify.sanitize(html, { ...SANITIZE, RETURN_DOM_FRAGMENT: true });
}

/**
 * The sanitised document as markup, for a piece kept away from the page until
 * it is shown: text costs far less to hold than nodes, and DOMPurify answers
 * it faster than a fragment.
 */
export function sanitizeToMarkup(html: string): string {
  return DOMPurify.sanitize(html, SANITIZE) as unknown as string;
}

/** marked's HTML for `text`, or the error notice when marked throws. */
export function markedOrError(text: string): string {
  try {
    return marked(text) as string;
  } catch (error) {
    console.error('Error parsing markdown:', error);
    return PARSE_ERROR_HTML;
  }
}

/** The whole document at once; for small documents. */
export function renderMarkdown(text: string): DocumentFragment {
  return sanitize(markedOrError(text));
}

// marked and DOMPurify build their rules, and the engine compiles their code,
// on first use: the opening of the first document shown took some 40 ms in
// marked and 80 ms in DOMPurify on a busy machine, two to four times what
// later ones take. A sample with the common forms, converted once while the
// page is idle, takes part of that off.
const WARM_SAMPLE = [
  '# Title',
  '## Section',
  'Text with *emphasis*, **strong**, `code`, a [link](https://example.com) and <span>markup</span>.',
  '- item\n- item\n  1. nested',
  '> quote',
  '```js\nconst a = 1;\n```',
  '| a | b |\n|---|:-:|\n| 1 | 2 |',
  '---',
].join('\n\n').repeat(4);

/** Converts and sanitises a small sample once, so that the first document does not pay for first use. */
export function warmRenderer(): void {
  sanitizeToMarkup(markedOrError(WARM_SAMPLE));
}
