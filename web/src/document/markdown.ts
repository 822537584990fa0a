import DOMPurify from 'dompurify';
import { anchorBlockRules } from './anchoredRules';
import { afterNextPaint } from '../yieldToPage';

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

// DOMPurify builds its tables, and the engine compiles its code, on first
// use: the opening of the first document shown took some 80 ms in DOMPurify
// on a busy machine, two to four times what later ones take. HTML of the
// common forms, sanitised once while the page is idle, takes part of that
// off. (The page converts no Markdown itself: its workers do.)
const WARM_HTML = [
  '<h1>Title</h1>',
  '<h2>Section</h2>',
  '<p>Text with <em>emphasis</em>, <strong>strong</strong>, <code>code</code>, a <a href="https://example.com">link</a> and <span>markup</span>.</p>',
  '<ul>\n<li>item</li>\n<li>item<ol>\n<li>nested</li>\n</ol>\n</li>\n</ul>',
  '<blockquote>\n<p>quote</p>\n</blockquote>',
  '<pre><code class="language-js">const a = 1;\n</code></pre>',
  '<table>\n<thead>\n<tr>\n<th>a</th>\n<th align="center">b</th>\n</tr>\n</thead>\n<tbody><tr>\n<td>1</td>\n<td align="center">2</td>\n</tr>\n</tbody></table>',
  '<hr>',
]
  .join('\n')
  .repeat(4);

/**
 * Sanitises a small sample once and has the page lay it out, out of sight, in
 * its next frame, so that the first document does not pay for first use: the
 * page's layout of the first opening took two to four times as long as later
 * ones' (20 to 50 ms against 6 to 15) while it found and loaded the faces of
 * the document's fonts (its headings' and code's).
 */
export function warmRenderer(): void {
  const sample = document.createElement('div');
  sample.className = 'markdown-body';
  sample.setAttribute('aria-hidden', 'true');
  sample.inert = true;
  sample.style.cssText = 'position: fixed; left: -10000px; top: 0; width: 600px; visibility: hidden';
  sample.innerHTML = sanitizeToMarkup(WARM_HTML);
  document.body.append(sample);
  void afterNextPaint(1000).then(() => sample.remove());
}
