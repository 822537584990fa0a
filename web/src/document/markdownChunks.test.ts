import { createRequire } from 'node:module';
import { describe, expect, it, vi } from 'vitest';
import { marked } from 'marked';
import { blockRules } from './anchoredRules';
import { sanitize } from './markdown';
import {
  RENDER_LIMITS,
  StartConversion,
  containerDepth,
  convertInPieces,
  convertPart,
  firstScreenful,
  htmlChunks,
} from './markdownChunks';
import { lexedSections, sectionStartAt } from './sectionCuts';

// Hundreds of documents through marked, twice, and through the sanitiser.
vi.setConfig({ testTimeout: 60_000 });

// The CommonJS build of marked is a separate copy with its own rule set, which
// the page's changes to the rules of the ES build never reach.
const require = createRequire(import.meta.url);
const stock = require('marked') as typeof import('marked');
const commonmark = require('commonmark-spec') as { tests: { markdown: string; number: number }[] };

// Deterministic choices for the generated documents below.
function seeded(start: number) {
  let seed = start;
  const random = (n: number) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return Math.floor((seed / 2147483648) * n);
  };
  const pick = <T>(items: T[]) => items[random(items.length)];
  return { random, pick };
}

// A small deterministic generator of documents that mix every block
// construct, nested in quotes and list items, with the line terminators that
// the setext-heading rule has to step over.
function generatedDocuments(count: number): string[] {
  const { random, pick } = seeded(12345);
  const words = () =>
    Array.from({ length: 1 + random(12) }, () =>
      pick([
        'alpha',
        '*em*',
        '**strong**',
        '`code`',
        '[link](u.md)',
        'x\u2028y',
        'tab\there',
        '<b>raw</b>',
        'a\\*b',
        '~~del~~',
      ]),
    ).join(' ');
  const blocks: (() => string)[] = [
    () => `${'#'.repeat(1 + random(6))} ${words()}`,
    () => `${words()}\n${words()}\n${pick(['===', '---', '  ===  ', '-'])}`,
    () => `${words()}\n${words()}`,
    () => pick(['---', '***', '_ _ _', '- - -']),
    () =>
      Array.from(
        { length: 1 + random(4) },
        (_, i) => `${pick(['-', '*', '+', `${i + 1}.`, `${i + 1})`])} ${words()}`,
      ).join('\n'),
    () => `- [${pick([' ', 'x'])}] ${words()}\n- [ ] ${words()}`,
    () => `\`\`\`${pick(['', 'js', 'md'])}\n${words()}\n\n${words()}\n\`\`\``,
    () => `~~~\n<div>\n# not a heading\n~~~`,
    () => `    indented ${words()}\n\n    more code`,
    () => `| a | b |\n|---|:-:|\n| ${words()} | 2 |\n| 3 |`,
    () =>
      pick([
        '<div>\n*html*\n</div>',
        '<details><summary>More</summary>',
        '</details>',
        '<!-- note\n\nstill a note -->',
        '<table><tr><td>cell',
        '</td></tr></table>',
      ]),
    () => `[ref${random(3)}]: https://example.com/${random(9)} "Title"`,
    () => `See [ref${random(3)}] and <https://auto.link> and ${words()}  \nhard break`,
    () => `<pre>\n\n${words()}\n\n</pre>`,
  ];
  const block = (depth: number): string => {
    if (depth < 3 && random(4) === 0) {
      const inner = block(depth + 1).split('\n');
      const [first, rest] = pick([
        ['> ', '> '],
        ['- ', '  '],
        ['1. ', '   '],
        ['>', ''],
      ]);
      return inner.map((line, i) => (i === 0 ? first : rest) + line).join('\n');
    }
    return pick(blocks)();
  };
  return Array.from({ length: count }, () => {
    let text = '';
    for (let i = 0, n = 2 + random(14); i < n; ++i) text += block(0) + pick(['\n\n', '\n', '\n\n\n']);
    return pick(['', '', 'x']) === 'x' ? text.replace(/\n/g, '\r\n') : text;
  });
}

// Long documents full of code fences of every kind, with headings at the
// margin between them and inside them: a heading line inside fenced code is
// where a cut would go wrong. Fences open and close with and without info
// strings, indented by up to six spaces, inside quotes and list items, with
// tildes and backticks mixed, some never closed; code is indented by up to
// hundreds of spaces.
function fencedDocuments(count: number): string[] {
  const { random, pick } = seeded(2026);
  const marker = () => pick(['`', '~']).repeat(3 + random(3));
  const indent = () => ' '.repeat(pick([0, 0, 0, 1, 3, 4, 6]));
  const info = (fence: string) => pick(['', '', 'js', ' sh ', `${fence[0]}x`, 'a`b', 'test~~~', `${fence}`]);
  const content = () =>
    pick([
      '',
      '# comment',
      '## not a heading',
      'echo "hi"',
      '<div>',
      '</div>',
      '<!--',
      '-->',
      '```',
      '~~~',
      '> quoted',
      '- item',
      `${' '.repeat(132 + random(300))}deep`,
    ]);
  const fenced = () => {
    const open = marker();
    const close = pick([
      open,
      open,
      `${open}${open[0]}`,
      open.slice(1),
      open[0] === '`' ? '~~~' : '```',
      `${open}js`,
      `${open} `,
      `${open}${open}`,
    ]);
    const lines = [indent() + open + info(open)];
    for (let i = 0, n = 1 + random(8); i < n; ++i) lines.push(content());
    if (random(6) > 0) lines.push(indent() + close);
    return lines;
  };
  const inside = (lines: string[]) => {
    const [first, rest] = pick([
      ['', ''],
      ['', ''],
      ['> ', '> '],
      ['- ', '  '],
      ['1. ', '   '],
      ['> - ', '>   '],
    ]);
    return lines.map((line, i) => (i === 0 ? first : rest) + line).join('\n');
  };
  const blocks: (() => string)[] = [
    () => inside(fenced()),
    () => inside(fenced()),
    () => `> ${marker()}\n> quoted code\n\n${marker()}\noutside\n\n# after`,
    () => `${' '.repeat(4 + random(400))}indented code\n\n${' '.repeat(132 + random(300))}more`,
    () => `Some text with \`code\` and <b>bold\n# heading right after`,
    () => `<pre>\n\n# kept\n</pre>`,
  ];
  return Array.from({ length: count }, () => {
    let text = '';
    for (let i = 0, n = 20 + random(30); i < n; ++i) {
      text += `${inside([pick(['', '', '\n'])])}${pick(['# Part', '## Part', '#', '###### Part'])} ${i}\n\n${pick(blocks)()}${pick(['\n\n', '\n', '\n\n\n'])}`;
    }
    return text;
  });
}

const chunked = (text: string, size: number) => {
  const result = htmlChunks(text, { chunkSize: size });
  if (!('chunks' in result)) throw new Error(result.tooComplex);
  return result.chunks;
};

// The pieces of `text` with its start (up to `startLength`) converted ahead
// while the rest was still to come.
const chunkedAfterStart = (text: string, startLength: number) => {
  const ahead = new StartConversion(text.slice(0, startLength), { chunkSize: 1 });
  const pieces: string[] = [];
  const refusal = convertInPieces(text, (piece) => pieces.push(piece), { chunkSize: 1 }, ahead);
  if (refusal) throw new Error(refusal.tooComplex);
  return pieces;
};

// The pieces of `text` converted in two halves at once, cut at the first
// section start from `at` on (the first half with its start converted ahead
// when given), put together as the page does: the second half's pieces
// follow the first's unless the first went on to the end.
const chunkedInHalves = (text: string, at: number, startLength = 0) => {
  const ahead = startLength > 0 ? new StartConversion(text.slice(0, startLength), { chunkSize: 1 }) : null;
  const first: string[] = [];
  const second: string[] = [];
  const before = convertPart(text, (piece) => first.push(piece), { chunkSize: 1 }, ahead, { until: at });
  const after = convertPart(text, (piece) => second.push(piece), { chunkSize: 1 }, null, { from: at });
  if ('tooComplex' in before) throw new Error(before.tooComplex);
  if ('tooComplex' in after) throw new Error(after.tooComplex);
  return { pieces: before.end === text.length ? first : [...first, ...second], whole: before.end === text.length };
};

const nodesOf = (fragments: DocumentFragment[]) => {
  const holder = document.createElement('div');
  holder.append(...fragments);
  return holder.innerHTML;
};

describe('document conversion', () => {
  const examples = commonmark.tests.map((test) => test.markdown.replace(/→/g, '\t'));
  const generated = generatedDocuments(300);
  const fenced = fencedDocuments(40);

  it('the setext-heading rule steps a line at a time and the stock copy is untouched', () => {
    expect(String(blockRules().lheading)).toContain('[^\\n\\r\\u2028\\u2029]+');
    const stockRules = (new stock.Lexer() as unknown as { tokenizer: { rules: { block: { lheading: RegExp } } } })
      .tokenizer.rules.block;
    expect(stockRules.lheading.sticky).toBe(false);
  });

  it.each([
    ['CommonMark example', examples],
    ['generated document', generated],
    ['generated long document with code fences', fenced],
  ])("gives stock marked's output for every %s, whole and in pieces", (_kind, documents) => {
    for (const text of documents) {
      const expected = stock.marked(text) as string;
      expect(marked(text)).toBe(expected);
      // Pieces cut after every block that leaves no raw HTML open.
      expect(chunked(text, 1).join('')).toBe(expected);
      expect(chunkedAfterStart(text, text.length >> 1).join('')).toBe(expected);
      expect(chunkedInHalves(text, text.length >> 1).pieces.join('')).toBe(expected);
      expect(chunkedInHalves(text, (text.length * 3) >> 2, text.length >> 1).pieces.join('')).toBe(expected);
    }
  });

  // Each text has a heading after a blank line where a section could start;
  // the count says how many sections it may be lexed in.
  it.each([
    ['a paragraph', 'para\n\n# H\n\ntext\n', 2],
    [
      'a list, a quote, indented code and a list item going on',
      '- a\n- b\n\n# H\n\n> q\nlazy\n\n# I\n\n    code\n\n# J\n\n- a\n\n  more\n\n# K\n',
      5,
    ],
    ['fenced code over a blank line', '```\ncode\n\n# not a heading\n```\n\n# H\n', 2],
    ['a comment over a blank line', '<!-- a\n\n# not a heading -->\n\n# H\n', 2],
    ['pre and script over a blank line', '<pre>\n\n# kept\n</pre>\n\n<script>\n\n# kept\n</script>\n\n# H\n', 3],
    ['a reference defined later', '[a]\n\n# H\n\n[a]: https://example.com\n', 1],
    ['CRLF line ends', 'para\r\n\r\n# H\r\n', 2],
  ])('lexes a text with %s in sections that give the output of the whole', (_name, text, sections) => {
    expect(Array.from(lexedSections(text, 1))).toHaveLength(sections);
    expect(chunked(text, 1).join('')).toBe(stock.marked(text));
  });

  // A heading line inside code, or outside code that only looks open.
  it.each([
    ['a closing line with an info string', '```\ncode\n```js\n\n# inside\n```\n\n# H\n'],
    ['a closing line indented four spaces', '```\ncode\n    ```\n\n# inside\n```\n\n# H\n'],
    ['a fence ended by the end of its quote', '> ```\n> code\n\n# H\n\ntext\n\n```\n\n# inside\n```\n'],
    ['a quoted fence, then a fence outside', '> ```\n> a\n\n```\nouter\n\n# inside\n```\n\n# H\n'],
    ['a fence ended by the end of its list item', '- ```\n  code\n\n# H\n\n```\n\n# inside\n```\n'],
    ['a tilde line with text after it', '~~~\ncode\n~~~test~~~\n\n# inside\n~~~\n\n# H\n'],
    ['a backtick line whose info string holds a backtick', '```a`b\n\n# H\n\ntext\n\n```\n\n# inside\n'],
  ])('cuts only where marked does around %s', (_name, text) => {
    const expected = stock.marked(text) as string;
    expect(chunked(text, 1).join('')).toBe(expected);
    for (let at = 1; at < text.length; ++at) expect(chunkedInHalves(text, at).pieces.join('')).toBe(expected);
  });

  it('ends the first piece with the opening, which then is the HTML the page rendered for it, unless the rest changes that', () => {
    const sections = Array.from({ length: 200 }, (_, i) => `## Part ${i}\n\n${'word '.repeat(30)}[a]\n`).join('\n');
    const firstPiece = (text: string, opening: string) => {
      const result = htmlChunks(text, { firstSize: opening.length });
      if (!('chunks' in result)) throw new Error(result.tooComplex);
      return result.chunks[0];
    };
    const plain = `# Title\n\n${sections}`;
    const opening = firstScreenful(plain)!;
    expect(firstPiece(plain, opening)).toBe(marked(opening));
    // A reference defined at the end turns every [a] above into a link.
    const referenced = `${plain}\n[a]: https://example.com\n`;
    expect(firstPiece(referenced, opening)).not.toBe(marked(opening));
    expect(firstPiece(referenced, opening)).toContain('<a href="https://example.com">a</a>');
    // A list that goes on past a blank line at the cut is one loose list.
    const list = `${'- item\n\n'.repeat(3000)}`;
    const listOpening = firstScreenful(list)!;
    expect(firstPiece(list, listOpening)).not.toBe(marked(listOpening));
  });

  // A start as the read's reply may carry it: cut inside a line.
  const start = '# A\n\ntext [a] and <b>bold\n\n# B\n\n- list</b>\n\n# C\n\n<div>\n\n# D\n\npartial li';
  it.each([
    ['goes on as the start', `${start}ne\n\n# E\n\nend\n`, true],
    ['defines a reference the start uses', `${start}ne\n\n[a]: https://example.com\n`, false],
    ["ends the start's last line otherwise", `${start}\n\n# E\n`, true],
    ['does not begin with the start', `other\n\n${start}\n`, false],
  ])('a whole that %s gives stock output, with the start converted ahead only where it fits', (_name, whole, used) => {
    const ahead = new StartConversion(start, { chunkSize: 1 });
    expect(ahead.converted).toBeGreaterThan(0);
    const lexer = vi.spyOn(marked, 'lexer');
    const pieces: string[] = [];
    expect(convertInPieces(whole, (piece) => pieces.push(piece), { chunkSize: 1 }, ahead)).toBeNull();
    const firstLexed = lexer.mock.calls[0][0];
    lexer.mockRestore();
    expect(pieces.join('')).toBe(stock.marked(whole));
    // Sections are lexed in order: the first one lexed shows where lexing began.
    expect(whole.startsWith(firstLexed, used ? ahead.converted : 0)).toBe(true);
  });

  // Only raw markup can be left open over a cut: in a text without "<",
  // every block converts to elements that marked closes within it. The
  // pieces within each half are cut where the whole's pieces are (the same
  // tokens, the same reading of open elements), so of the halves only the
  // cut between them is new. A sanitiser call costs about a millisecond
  // here, several on a busy machine: the generated documents are checked in
  // runs of 75, each well within the time a test may take.
  it.each<[string, string[]]>([
    ['the CommonMark examples', examples],
    ...Array.from({ length: 4 }, (_, run): [string, string[]] => [
      `generated documents ${run * 75 + 1} to ${run * 75 + 75}`,
      generated.slice(run * 75, run * 75 + 75),
    ]),
    ['the long documents with code fences', fenced],
  ])('cuts pieces that sanitise to the same nodes as the whole: %s', (_kind, documents) => {
    for (const text of documents.filter((text) => text.includes('<'))) {
      const pieces = chunked(text, 1);
      const whole = nodesOf([sanitize(pieces.join(''))]);
      expect(nodesOf(pieces.map(sanitize))).toBe(whole);
      const first: string[] = [];
      const second: string[] = [];
      const before = convertPart(text, (piece) => first.push(piece), { chunkSize: 1 }, null, {
        until: text.length >> 1,
      });
      convertPart(text, (piece) => second.push(piece), { chunkSize: 1 }, null, { from: text.length >> 1 });
      const halves = 'end' in before && before.end < text.length ? [first.join(''), second.join('')] : [first.join('')];
      expect(nodesOf(halves.map(sanitize))).toBe(whole);
    }
  });

  // Each text has a section start past its middle, where the halves are cut.
  it.each([
    ['ends its first half with nothing open', '# A\n\ntext\n\n# B\n\nmore\n', false],
    [
      'leaves an element open over the cut',
      '<details><summary>More</summary>\n\n# A\n\ntext\n\n# B\n\n</details>\n',
      true,
    ],
    ['may define a reference', '# A\n\n[a]\n\n# B\n\n[a]: https://example.com\n', true],
    ['has its heading past the middle inside fenced code', '# A\n\ntext\n\n```sh\n# B\n```\n', true],
  ])('a text that %s is converted in two halves, or whole by the first', (_name, text, whole) => {
    const halves = chunkedInHalves(text, text.length >> 1);
    expect(halves.whole).toBe(whole);
    const expected = stock.marked(text) as string;
    expect(halves.pieces.join('')).toBe(expected);
    expect(nodesOf(halves.pieces.map(sanitize))).toBe(nodesOf([sanitize(expected)]));
  });

  it.each([1, 16_384])(
    'cuts a long text between its halves at the heading past the middle, in pieces of %i characters',
    (chunkSize) => {
      const text = Array.from({ length: 3000 }, (_, i) => `## Section ${i}\n\ntext ${i}\n\n`).join('');
      const cut = sectionStartAt(text, text.length >> 1);
      expect(convertPart(text, () => {}, { chunkSize }, null, { until: text.length >> 1 })).toMatchObject({ end: cut });
      expect(cut).toBeLessThan(text.length);
    },
  );

  it('keeps a raw HTML block that spans Markdown blocks in one piece', () => {
    const pieces = chunked('<details><summary>More</summary>\n\n*hidden*\n\n</details>\n\nafter\n', 1);
    expect(pieces[0]).toMatch(/<details>[\s\S]*<\/details>/);
    expect(pieces.at(-1)).toBe('<p>after</p>\n');
  });

  it.each([
    ['nested lists', Array.from({ length: 3000 }, (_, i) => `${'  '.repeat(i)}- item`).join('\n'), /nesting/],
    ['nested quotes', `${'>'.repeat(5000)} deep`, /nesting/],
    [
      'nested lists in a quote',
      Array.from({ length: 3000 }, (_, i) => `> ${'  '.repeat(i)}- item`).join('\n'),
      /nesting/,
    ],
    ['nested list markers on one line', `${'- '.repeat(500)}x`, /nesting/],
    ['a wide table', `|${'h|'.repeat(100)}\n|${'-|'.repeat(100)}\n` + `|${'c|'.repeat(100)}\n`.repeat(6), /table/],
    ['a wide raw HTML table', `<table>${`<tr>${'<td>c</td>'.repeat(50)}</tr>`.repeat(12)}</table>`, /table/],
    ['too many elements', 'a<br>\n\n'.repeat(301), /elements/],
  ])('refuses %s', (_name, text, reason) => {
    const result = htmlChunks(text, { limits: { ...RENDER_LIMITS, tableCells: 500, elements: 600 } });
    expect('tooComplex' in result && result.tooComplex).toMatch(reason);
  });

  it('accepts what stays within the limits: real nesting (fenced code not counting), tables side by side', () => {
    const tables = `| a | b |\n|---|---|\n${'| 1 | 2 |\n'.repeat(200)}\n`.repeat(3);
    expect('chunks' in htmlChunks(tables, { limits: { ...RENDER_LIMITS, tableCells: 500, elements: 5000 } })).toBe(
      true,
    );
    // The table limit itself: a header and 99 rows of 10 cells are shown, one row more is not.
    const table = (rows: number) =>
      `|${' h |'.repeat(10)}\n|${'---|'.repeat(10)}\n${`|${' c |'.repeat(10)}\n`.repeat(rows)}`;
    expect('chunks' in htmlChunks(table(99))).toBe(true);
    expect(htmlChunks(table(100))).toEqual({ tooComplex: 'a table of 1010+ cells' });
    const text = [
      '- a',
      '  - b',
      '    > c',
      '    > - d',
      '',
      '```',
      `${' '.repeat(400)}deeply indented code`,
      '```',
    ].join('\n');
    expect(containerDepth(text)).toBeLessThanOrEqual(6);
    expect('chunks' in htmlChunks(text)).toBe(true);
    // Indentation before text opens nothing, inside fenced code or not.
    const indented = `para\n\n${' '.repeat(400)}indented code\n\n- a\n${' '.repeat(300)}going on\n\n\`\`\`a\`b\n${' '.repeat(200)}x\n`;
    expect(containerDepth(indented)).toBe(1);
  });

  it('cuts the first screenful at a blank line outside fenced code', () => {
    const paragraph = `${'word '.repeat(200)}\n\n`;
    const fence = `\`\`\`\n${'code\n\n'.repeat(2000)}\`\`\`\n\n`;
    const text = paragraph.repeat(8) + fence + paragraph.repeat(20);
    const opening = firstScreenful(text)!;
    expect(opening.length).toBeGreaterThan(8192);
    expect(opening.endsWith('```\n\n')).toBe(true);
    expect(firstScreenful(paragraph.repeat(3))).toBeNull();
  });

  // Lines that surely fill the view end the opening early; lines that may
  // render as less than a line each, or as nothing, do not.
  const proseOneWordALine = `${'word\n'.repeat(40)}\n`.repeat(200);
  it.each([
    ['headings', true, Array.from({ length: 1000 }, (_, i) => `## Part ${i}\n\nA short paragraph.\n\n`).join('')],
    ['fenced code', true, `\`\`\`\n${'let a = 1;\n'.repeat(30)}\`\`\`\n\n`.repeat(100)],
    ['list items', true, `${'- item\n'.repeat(10)}\n`.repeat(300)],
    ['prose soft-wrapped a word a line', false, proseOneWordALine],
    [
      'links whose targets fill the lines',
      false,
      `${`[a](https://example.com/${'x'.repeat(100)})\n`.repeat(10)}\n`.repeat(100),
    ],
    ['numbers running on in a paragraph', false, `${'In\n2. or\n3. and\n'.repeat(400)}\n`.repeat(10)],
    ['a list in a comment', false, `<!--\n${'- item\n\n'.repeat(1000)}-->\n\n${proseOneWordALine}`],
    [
      'headings in a closed details block',
      false,
      `<details>\n\n${'# Hidden\n\n'.repeat(1000)}</details>\n\n${proseOneWordALine}`,
    ],
  ])('ends the opening of %s once it surely fills the view: %s', (_name, early, text) => {
    const view = { width: 800, height: 600 };
    const opening = firstScreenful(text, 8192, view)!;
    expect(opening).not.toBeNull();
    expect(text.startsWith(opening)).toBe(true);
    expect(opening.length < 8192).toBe(early);
    if (early) expect(opening.length).toBeGreaterThan(200);
    // A page that is not laid out has no view to fill.
    expect(firstScreenful(text, 8192, { width: 0, height: 0 })).toBe(firstScreenful(text));
  });
});
