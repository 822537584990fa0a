import { afterEach, describe, expect, it, vi } from 'vitest';
import { marked } from 'marked';
import { PARSE_ERROR_HTML, sanitizeToMarkup } from './markdown';
import { htmlChunks } from './markdownChunks';
import { renderDocument } from './documentRender';

// What the view shows of a document: the pieces its worker converts, each
// sanitised as the view fills it.
function html(markdown: string): string {
  const converted = htmlChunks(markdown);
  if ('tooComplex' in converted) throw new Error(converted.tooComplex);
  return converted.chunks.map(sanitizeToMarkup).join('');
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('a rendered document', () => {
  it.each([
    ['script element', 'Text\n\n<script>window.hacked = 1</script>', /<script/i],
    ['event handler', '<img src="a.png" onerror="window.hacked = 1">', /onerror/i],
    ['javascript: link', '[click](javascript:alert(1))', /javascript:/i],
    ['javascript: link in raw html', '<a href="JaVaScRiPt:alert(1)">x</a>', /javascript:/i],
    ['vbscript: link', '[click](vbscript:msgbox)', /vbscript:/i],
    ['data: link', '<a href="data:text/html,<script>1</script>">x</a>', /data:/i],
    ['iframe', '<iframe src="https://example.com"></iframe>', /<iframe/i],
    ['object', '<object data="x.swf"></object>', /<object/i],
    ['embed', '<embed src="x.swf">', /<embed/i],
    ['meta refresh', '<meta http-equiv="refresh" content="0;url=https://example.com">', /<meta/i],
    ['base', '<base href="https://example.com/">', /<base/i],
    ['style element', '<style>body { display: none }</style>', /<style/i],
    ['form', '<form action="https://example.com"><button>Go</button></form>', /<form/i],
    ['svg script', '<svg><script>window.hacked = 1</script></svg>', /<script/i],
  ])('removes %s', (_name, markdown, forbidden) => {
    const out = html(markdown);
    expect(out).not.toMatch(forbidden);
  });

  it.each([
    ['table', '| a | b |\n|---|---|\n| 1 | 2 |', ['<table>', '<th>a</th>', '<td>2</td>']],
    ['task list', '- [x] done\n- [ ] open', ['type="checkbox"', 'checked=""', 'disabled=""']],
    ['image', '![alt text](pics/a.png "title")', ['<img src="pics/a.png" alt="alt text" title="title">']],
    ['details', '<details><summary>More</summary>\n\nHidden\n\n</details>', ['<details>', '<summary>More</summary>']],
    [
      'links of every kind',
      '[w](https://example.com) [r](other.md) [h](#part) [m](mailto:a@b.c) [f](file:///home/a/b.md) [x](obsidian://open?vault=v) <a href="note:1" title="note: 1">n</a>',
      [
        'href="https://example.com"',
        'href="other.md"',
        'href="#part"',
        'href="mailto:a@b.c"',
        'href="file:///home/a/b.md"',
        'href="obsidian://open?vault=v"',
        'href="note:1" title="note: 1"',
      ],
    ],
    [
      'inline html formatting',
      'a <kbd>Ctrl</kbd> <sup>2</sup> <mark>m</mark>',
      ['<kbd>Ctrl</kbd>', '<sup>2</sup>', '<mark>m</mark>'],
    ],
  ])('keeps %s', (_name, markdown, expected) => {
    const out = html(markdown);
    for (const fragment of expected) expect(out).toContain(fragment);
  });

  it('keeps the library defaults: GFM on, single line breaks not turned into <br>', () => {
    expect(html('one\ntwo ~~gone~~ https://example.com')).toBe(
      '<p>one\ntwo <del>gone</del> <a href="https://example.com">https://example.com</a></p>\n',
    );
  });

  it('shows a fixed paragraph when the conversion fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(marked, 'lexer').mockImplementation(() => {
      throw new Error('lexing failed');
    });
    const scroller = document.createElement('div');
    const body = scroller.appendChild(document.createElement('div'));
    expect(await renderDocument(body, '# Title\n\nText', scroller).done).toEqual({ kind: 'rendered' });
    expect(body.innerHTML).toBe(PARSE_ERROR_HTML);
    expect(error).toHaveBeenCalledWith('Error parsing markdown:', expect.anything());
  });
});
