import { marked, Parser, type Token } from 'marked';
import { anchorBlockRules } from './anchoredRules';

// The pure half of rendering a document: it runs in the page and in the
// rendering worker alike, so it touches no DOM.

anchorBlockRules();

/**
 * What a document may ask of the page before it is shown as source instead.
 * Measured in this web view: marked's time grows with the cube of list
 * nesting (100 levels take seconds, 3,000 took gigabytes); table layout grows
 * past a gigabyte somewhere above a few tens of thousands of cells; a
 * realistic 10 MB document makes about 550,000 elements. Converting takes
 * about a second per megabyte on a busy machine, so the time allowed grows
 * with the text; only a conversion far slower than that is cut off.
 */
export const RENDER_LIMITS: Readonly<{
  nestingDepth: number;
  tableCells: number;
  elements: number;
  milliseconds: number;
  millisecondsPerMegabyte: number;
}> = {
  nestingDepth: 64,
  tableCells: 20_000,
  elements: 1_500_000,
  milliseconds: 20_000,
  millisecondsPerMegabyte: 4_000,
};

/** How long converting `text` may take, in milliseconds. */
export function timeAllowed(text: string, limits = RENDER_LIMITS): number {
  return limits.milliseconds + (limits.millisecondsPerMegabyte * text.length) / 1_000_000;
}

export type RenderLimits = typeof RENDER_LIMITS;
export type TooComplex = { tooComplex: string };
export type HtmlChunks = { chunks: string[] };

const FENCE = /^[ \t>]*(?:(?:[-*+]|\d{1,9}[.)])[ \t]+)*(`{3,}|~{3,})/;
const CONTAINERS = /^(?:[ \t>]|(?:[-*+]|\d{1,9}[.)])(?=[ \t]|$))*/;

/**
 * Whether a line starting with this character code may open or close a fence
 * or a container: most lines of prose start with a letter, and need no
 * regular expression tried on them.
 */
function mayStartBlock(code: number): boolean {
  switch (code) {
    case 0x20: // space
    case 0x09: // tab
    case 0x3e: // >
    case 0x2d: // -
    case 0x2a: // *
    case 0x2b: // +
    case 0x60: // `
    case 0x7e: // ~
      return true;
    default:
      return code >= 0x30 && code <= 0x39;
  }
}

/**
 * How deeply block containers (quotes, list items, indentation) nest on any
 * line outside fenced code, read from the text alone: the lexer must never
 * see a document whose nesting would take it minutes and gigabytes.
 */
export function containerDepth(text: string): number {
  let deepest = 0;
  let fence: string | null = null;
  for (let at = 0; at <= text.length; ) {
    let end = text.indexOf('\n', at);
    if (end < 0) end = text.length;
    const first = text.charCodeAt(at);
    const lineStart = at;
    at = end + 1;
    // Neither a fence marker nor a container can start such a line.
    if (!mayStartBlock(first)) continue;
    const line = text.slice(lineStart, end);
    const marker = FENCE.exec(line)?.[1];
    if (fence !== null) {
      if (marker && marker[0] === fence[0] && marker.length >= fence.length) fence = null;
      continue;
    }
    if (marker) {
      fence = marker;
      continue;
    }
    const lead = CONTAINERS.exec(line)![0];
    let depth = 0;
    let columns = 0;
    for (let i = 0; i < lead.length; ++i) {
      const c = lead[i];
      if (c === ' ') columns += 1;
      else if (c === '\t') columns += 4;
      else if (c === '>') depth += 1;
      else if (c >= '0' && c <= '9') continue;
      else depth += 1;
    }
    depth += Math.floor(columns / 2);
    if (depth > deepest) deepest = depth;
  }
  return deepest;
}

/** The opening screenful of a document reaches this far, or as far as fills its view (see firstScreenful). */
export const OPENING_CHARACTERS = 8192;

/** The size of the view that the opening screenful has to fill, in CSS pixels. */
export interface ViewSize {
  width: number;
  height: number;
}

// Lower bounds of what the style sheet makes of a line, so that the height
// estimated for the lines of an opening is never more than the page lays
// out: text is 14 px on lines of 22.4 px, code 11.9 px on lines of 17.3 px,
// and no run of text averages under 5 px a character. A line of fenced code
// never wraps, and a heading or a list item starts a line of its own; any
// other line may run on from the one before and counts only for the lines it
// wraps onto, without link targets and tags, which take no room. Comments and
// details blocks may show nothing of what they hold.
const TEXT_LINE_PX = 22;
const CODE_LINE_PX = 17;
const NARROWEST_CHARACTER_PX = 5;
const STARTS_A_LINE = /^ {0,3}(?:>[ \t]?)*(?:#{1,6}(?:[ \t]|$)|[-*+][ \t]+\S|(\d{1,9})[.)][ \t]+\S)/;
const HIDING_BLOCK = /^ {0,3}<(!--|details(?=[\s>]|$))/i;
const UNSEEN = /\]\([^)]*\)|<[^>]*>/g;
// The opening reaches this many views down, so that the first scrolling
// still finds text while the rest is converted.
const OPENING_VIEWS = 1.5;

/**
 * The start of the document up to the first blank line outside fenced code
 * after about `size` characters, or null when the document is not much longer
 * or has no such line near there. Given the `view` it is shown in, the cut
 * comes at the first such line once the text before it surely fills the
 * view, if that is sooner: converting, sanitising and laying out the opening
 * take time in proportion to it.
 */
export function firstScreenful(text: string, size = OPENING_CHARACTERS, view?: ViewSize): string | null {
  if (text.length < 2 * size) return null;
  const fills = view && view.width > 0 && view.height > 0 ? view.height * OPENING_VIEWS : Infinity;
  const perLine = view && view.width > 0 ? view.width / NARROWEST_CHARACTER_PX : 1;
  // How high the lines so far are at least, in pixels.
  let least = 0;
  let lineBroken = true;
  let hiddenUntil: string | null = null;
  let fence: string | null = null;
  let at = 0;
  while (at < text.length && at < 8 * size) {
    const end = text.indexOf('\n', at);
    if (end < 0) return null;
    const line = text.slice(at, end);
    const marker = FENCE.exec(line)?.[1];
    if (fence !== null) {
      if (marker && marker[0] === fence[0] && marker.length >= fence.length) fence = null;
      else least += CODE_LINE_PX;
    } else if (marker) fence = marker;
    else if (line.trim() === '') {
      if (at >= size || (least >= fills && hiddenUntil === null)) return text.slice(0, end + 1);
      lineBroken = true;
    } else if (hiddenUntil !== null) {
      if (line.includes(hiddenUntil)) hiddenUntil = null;
    } else {
      const hiding = HIDING_BLOCK.exec(line);
      const close = hiding ? (hiding[1] === '!--' ? '-->' : '</details>') : null;
      if (close !== null) {
        if (!line.includes(close, hiding![0].length)) hiddenUntil = close;
      } else {
        // An ordered list runs on from a paragraph unless it starts at 1.
        const starting = STARTS_A_LINE.exec(line);
        const starts: boolean = starting !== null && (lineBroken || starting[1] === undefined || Number(starting[1]) === 1);
        const shown = line.includes('](') || line.includes('<') ? line.replace(UNSEEN, '').length : line.length;
        least += Math.max(starts ? TEXT_LINE_PX : 0, (shown / perLine) * TEXT_LINE_PX);
        lineBroken = starts;
      }
    }
    at = end + 1;
  }
  return null;
}

const VOID_ELEMENTS = new Set([
  'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr',
]);
const COMMENT = /<!--[\s\S]*?(?:-->|$)/g;
const SLASH = 0x2f;
const LESS_THAN = 0x3c;
const SPACE = 0x20;
const isLetter = (code: number) => (code | 0x20) >= 0x61 && (code | 0x20) <= 0x7a;
const isNameCharacter = (code: number) => isLetter(code) || (code >= 0x30 && code <= 0x39) || code === 0x2d;

// The HTML parser keeps these open across the blocks that follow until their
// own end tag: an unclosed one is carried into the next paragraph.
const FORMATTING_ELEMENTS = new Set([
  'a', 'b', 'big', 'code', 'em', 'font', 'i', 'nobr', 's', 'small', 'strike', 'strong', 'tt', 'u',
]);

const SCOPE_BOUNDARIES = new Set(['applet', 'caption', 'html', 'marquee', 'object', 'table', 'td', 'template', 'th']);

/**
 * Elements that marked's output opens, cells per table, and whether raw HTML
 * has left an element open, following the HTML parser closely enough for
 * marked's own output and for ordinary raw HTML; anything it cannot follow
 * only ever looks open, which costs a cut and never a wrong one.
 */
class HtmlCensus {
  elements = 0;
  largestTable = 0;
  private readonly open: string[] = [];
  private readonly formatting = new Map<string, number>();
  private tables: number[] = [];

  take(html: string): void {
    if (html.indexOf('<') < 0) return;
    const tags = html.includes('<!--') ? html.replace(COMMENT, '') : html;
    // A tag is "<", an optional "/", a name, then anything up to the next
    // ">"; scanned by hand, as a regular expression's match per tag cost most
    // of the time here.
    for (let at = tags.indexOf('<'); at >= 0; ) {
      const closing = tags.charCodeAt(at + 1) === SLASH;
      const nameStart = closing ? at + 2 : at + 1;
      if (!isLetter(tags.charCodeAt(nameStart))) {
        at = tags.indexOf('<', at + 1);
        continue;
      }
      let nameEnd = nameStart + 1;
      while (isNameCharacter(tags.charCodeAt(nameEnd))) ++nameEnd;
      const end = tags.indexOf('>', nameEnd);
      if (end < 0) return;
      at = tags.indexOf('<', end + 1);
      const name = tags.slice(nameStart, nameEnd).toLowerCase();
      if (closing) {
        if (name === 'table') this.tables.pop();
        if (FORMATTING_ELEMENTS.has(name)) {
          const count = this.formatting.get(name) ?? 0;
          if (count > 1) this.formatting.set(name, count - 1);
          else this.formatting.delete(name);
        } else {
          this.close(name);
        }
        continue;
      }
      this.elements += 1;
      if (name === 'table') this.tables.push(0);
      else if ((name === 'td' || name === 'th') && this.tables.length) {
        const cells = ++this.tables[this.tables.length - 1];
        if (cells > this.largestTable) this.largestTable = cells;
      }
      if (VOID_ELEMENTS.has(name) || (end > nameEnd && tags.charCodeAt(end - 1) === SLASH)) continue;
      if (FORMATTING_ELEMENTS.has(name)) this.formatting.set(name, (this.formatting.get(name) ?? 0) + 1);
      else this.open.push(name);
    }
  }

  // An end tag closes its element and everything opened inside it, unless a
  // table or cell lies between: the parser ignores it there.
  private close(name: string): void {
    for (let at = this.open.length - 1; at >= 0; --at) {
      if (this.open[at] === name) {
        this.open.length = at;
        return;
      }
      if (SCOPE_BOUNDARIES.has(this.open[at])) return;
    }
  }

  /** Nothing that raw HTML opened is still open: the next piece can be sanitised on its own. */
  get balanced(): boolean {
    return this.open.length === 0 && this.formatting.size === 0;
  }
}

// Where the lexer may start afresh: an ATX heading at the left margin after a
// blank line ends every list, quote, table and paragraph before it, so lexing
// such sections one by one gives the tokens of the whole, provided that no
// block runs on over the blank line: fenced code, and the raw HTML blocks that
// end only at their own end marker (script, pre, style, textarea, comments,
// processing instructions, declarations, CDATA). Reference definitions count
// for the whole document, so a text that may hold one is lexed whole.
const ATX_HEADING = /^#{1,6}(?:[ \t]|$)/;
const LONG_HTML_BLOCKS: [RegExp, RegExp][] = [
  [/^ {0,3}<(?:script|pre|style|textarea)(?:[\s>]|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];

/**
 * The text in sections that lex on their own exactly as within the whole,
 * each at least `size` characters (but the last), cut only where a section
 * may start (see above). Given `from`, where an earlier call over the same
 * start of the text began a section, the sections from there on.
 */
export function* lexingSections(text: string, size: number, from = 0): Generator<string> {
  if (text.includes(']:')) {
    yield text;
    return;
  }
  let start = from;
  let at = from;
  let fence: string | null = null;
  let htmlEnd: RegExp | null = null;
  let previousBlank = false;
  while (at < text.length) {
    let end = text.indexOf('\n', at);
    if (end < 0) end = text.length;
    const line = text.slice(at, end);
    const first = text.charCodeAt(at);
    // A line starting with visible ASCII is not blank.
    const blank = !(first > 0x20 && first < 0x7f) && line.trim() === '';
    if (fence === null && htmlEnd === null && previousBlank && at - start >= size && ATX_HEADING.test(line)) {
      yield text.slice(start, at);
      start = at;
    }
    if (fence !== null) {
      const marker = mayStartBlock(first) ? FENCE.exec(line)?.[1] : undefined;
      if (marker && marker[0] === fence[0] && marker.length >= fence.length) fence = null;
    } else if (htmlEnd !== null) {
      if (htmlEnd.test(line)) htmlEnd = null;
    } else if (!blank) {
      const marker = mayStartBlock(first) ? FENCE.exec(line)?.[1] : undefined;
      if (marker) fence = marker;
      // Every block that runs on starts with "<" after at most three spaces.
      if (first === LESS_THAN || first === SPACE) {
        for (const [opening, closing] of LONG_HTML_BLOCKS) {
          const found = opening.exec(line);
          if (found && !closing.test(line.slice(found[0].length))) htmlEnd = closing;
        }
      }
    }
    previousBlank = blank;
    at = end + 1;
  }
  if (start < text.length || start === 0) yield text.slice(start);
}

/**
 * Where the first lexing section at or after `at` begins, cutting the text in
 * two parts that lex on their own; the text's length when there is no such
 * place (a text that may define a reference has none).
 */
export function sectionStartAt(text: string, at: number): number {
  if (at <= 0) return 0;
  if (at >= text.length) return text.length;
  return lexingSections(text, at).next().value?.length ?? text.length;
}

/** The text up to the end of its last complete line. */
const completeLines = (text: string) => text.slice(0, text.lastIndexOf('\n') + 1);

// Sanitising about this much Markdown takes 10 to 30 ms in this web view
// (several times that on a busy machine), short enough not to hold up input.
const CHUNK_CHARACTERS = 16_384;

export interface ChunkOptions {
  /** Characters of Markdown per piece, at least. */
  chunkSize?: number;
  /** Characters of Markdown in the first piece, at least. */
  firstSize?: number;
  limits?: RenderLimits;
}

/**
 * Half of a text converted in two at once: the sections before the first
 * section start at or after `until`, or those from there on (see
 * sectionStartAt). The first half's last piece must leave no raw HTML open,
 * or the second half's pieces would not be sanitised as within the whole: a
 * first half that ends with an element open goes on to the end.
 */
export type TextHalf = { until: number } | { from: number };

/** How a conversion ended: where its last piece ends in the text, and the elements its pieces open. */
export interface ConvertedPart {
  end: number;
  elements: number;
}

type Take = (piece: string, source: number) => void;

/**
 * Converts lexing sections in order into pieces of HTML, each cut after a
 * block of the document where no element of raw HTML is left open, so that
 * sanitising the pieces one by one builds the same nodes as sanitising the
 * whole.
 */
class PieceConverter {
  private readonly parser = new Parser();
  private readonly census = new HtmlCensus();
  private handed = 0;
  private piece = '';
  private pieceSource = 0;

  constructor(
    public take: Take,
    private readonly chunkSize: number,
    private readonly firstSize: number,
    private readonly limits: RenderLimits,
  ) {}

  /** Converts the next section; answers why not when the document goes beyond the limits. */
  convert(section: string): TooComplex | null {
    const { census, limits } = this;
    const tokens = marked.lexer(section);
    let from = 0;
    for (let i = 0; i < tokens.length; ++i) {
      this.pieceSource += tokens[i].raw.length;
      // Runs of bare text blocks are rendered together; never cut inside one.
      if (tokens[i].type === 'text' && tokens[i + 1]?.type === 'text') continue;
      const html = this.parser.parse(tokens.slice(from, i + 1) as Token[]);
      from = i + 1;
      census.take(html);
      if (census.largestTable > limits.tableCells) return { tooComplex: `a table of ${census.largestTable}+ cells` };
      if (census.elements > limits.elements) return { tooComplex: `more than ${limits.elements} elements` };
      this.piece += html;
      // The first piece ends as soon as it covers the opening the page
      // rendered on its own: where a block ends right there, the two are the
      // same HTML and the page keeps what it shows.
      const target = this.handed === 0 && this.firstSize > 0 ? this.firstSize : this.chunkSize;
      if (this.pieceSource >= target && census.balanced) this.handOver();
    }
    return null;
  }

  get elements(): number {
    return this.census.elements;
  }

  /** Nothing that raw HTML opened is still open. */
  get balanced(): boolean {
    return this.census.balanced;
  }

  /** Hands over what is left once every section is converted. */
  finish(): void {
    if (this.piece !== '' || this.handed === 0) this.handOver();
  }

  private handOver(): void {
    this.take(this.piece, this.pieceSource);
    this.handed += 1;
    this.piece = '';
    this.pieceSource = 0;
  }
}

/**
 * A text's start converted while the rest is still being read: every section
 * that its complete lines hold but the last, whose end the rest may move. Its
 * pieces are held until the whole text shows that they are its pieces too
 * (see convertInPieces).
 */
export class StartConversion {
  /** The start's complete lines; the whole must begin with them. */
  private readonly lines: string;
  /** Characters of the start that were converted, a whole number of sections. */
  readonly converted: number = 0;
  private readonly held: [string, number][] = [];
  private readonly converter: PieceConverter;
  private readonly refusal: TooComplex | null = null;

  /** `progress` is told how much of the start is converted after each section. */
  constructor(
    start: string,
    private readonly options: ChunkOptions = {},
    progress: (converted: number) => void = () => {},
  ) {
    const { chunkSize = CHUNK_CHARACTERS, firstSize = chunkSize, limits = RENDER_LIMITS } = options;
    this.lines = completeLines(start);
    this.converter = new PieceConverter((piece, source) => this.held.push([piece, source]), chunkSize, firstSize, limits);
    // A reference may be defined anywhere (the whole is then lexed at once),
    // and nesting beyond the limit is never lexed.
    if (this.lines.includes(']:') || containerDepth(this.lines) > limits.nestingDepth) return;
    let pending: string | null = null;
    for (const section of lexingSections(this.lines, chunkSize)) {
      if (pending !== null) {
        this.refusal = this.converter.convert(pending);
        this.converted += pending.length;
        if (this.refusal) return;
        progress(this.converted);
      }
      pending = section;
    }
  }

  /**
   * When `text` begins with the start and lexes in the same sections: hands
   * the held pieces to `take`, and answers the converter to go on with from
   * the first section not yet converted (or why the start was refused).
   */
  continueWith(
    text: string,
    options: ChunkOptions,
    take: Take,
  ): { converter: PieceConverter; from: number; refusal: TooComplex | null } | null {
    const same = (key: keyof ChunkOptions) => options[key] === this.options[key];
    if (this.converted === 0 || !same('chunkSize') || !same('firstSize') || !same('limits')) return null;
    if (!text.startsWith(this.lines) || text.includes(']:')) return null;
    for (const [piece, source] of this.held) take(piece, source);
    this.converter.take = take;
    return { converter: this.converter, from: this.converted, refusal: this.refusal };
  }
}

/**
 * Converts a document into pieces of HTML whose concatenation is exactly
 * marked's output for the whole document; sanitised one by one, they build
 * the same nodes as the whole (see PieceConverter). Each piece goes to
 * `take` (with the length of the Markdown it was converted from) as soon as
 * it is converted, so that the start of a document can be shown while the
 * rest is still being converted. `ahead` is the conversion of the text's
 * start made while the rest was read; its pieces are used where they are the
 * whole's. Answers why the conversion stopped when the document is beyond
 * RENDER_LIMITS (some pieces may have been handed over by then), or null
 * once every piece was.
 */
export function convertInPieces(text: string, take: Take, options: ChunkOptions = {}, ahead: StartConversion | null = null): TooComplex | null {
  const converted = convertPart(text, take, options, ahead);
  return 'tooComplex' in converted ? converted : null;
}

/**
 * Converts the whole text, or one `half` of it, as convertInPieces does, and
 * answers where the pieces end and how many elements they open. The element
 * limit is each half's; the two halves together are checked by the caller.
 */
export function convertPart(
  text: string,
  take: Take,
  options: ChunkOptions = {},
  ahead: StartConversion | null = null,
  half?: TextHalf,
): TooComplex | ConvertedPart {
  const { chunkSize = CHUNK_CHARACTERS, firstSize = chunkSize, limits = RENDER_LIMITS } = options;
  const cut = half === undefined ? text.length : sectionStartAt(text, 'until' in half ? half.until : half.from);
  const from = half !== undefined && 'from' in half ? cut : 0;
  const depth = containerDepth(from > 0 ? text.slice(from) : text);
  if (depth > limits.nestingDepth) return { tooComplex: `nesting ${depth} levels deep` };
  if (from > 0) {
    if (from === text.length) return { end: from, elements: 0 };
    const converter = new PieceConverter(take, chunkSize, chunkSize, limits);
    for (const section of lexingSections(text, chunkSize, from)) {
      const refusal = converter.convert(section);
      if (refusal) return refusal;
    }
    converter.finish();
    return { end: text.length, elements: converter.elements };
  }
  const continued = ahead?.continueWith(text, options, take) ?? null;
  if (continued?.refusal) return continued.refusal;
  const converter = continued?.converter ?? new PieceConverter(take, chunkSize, firstSize, limits);
  // Section by section, so that the first pieces go out before the whole
  // text is lexed, and the tokens of the whole are never held at once.
  let at = continued?.from ?? 0;
  if (cut > at && cut < text.length) {
    for (const section of lexingSections(text.slice(0, cut), chunkSize, at)) {
      const refusal = converter.convert(section);
      if (refusal) return refusal;
    }
    if (converter.balanced) {
      converter.finish();
      return { end: cut, elements: converter.elements };
    }
    at = cut;
  }
  for (const section of lexingSections(text, chunkSize, at)) {
    const refusal = converter.convert(section);
    if (refusal) return refusal;
  }
  converter.finish();
  return { end: text.length, elements: converter.elements };
}

/**
 * Markdown with the common block and inline forms, some 8 KB of it: a fresh
 * worker that converts it once has its rules compiled and its code warm, and
 * converts the next document about twice as fast as a cold one. A larger
 * sample took longer to convert and gained nothing measurable.
 */
export const WARM_SAMPLE = Array.from(
  { length: 24 },
  (_, i) =>
    `## Section ${i}\n\nText with *emphasis*, **strong**, \`code\`, a [link](https://example.com/${i}) and <span>markup</span>,\n` +
    'running on to a second line.\n\n- item\n- item with `code`\n  1. nested\n\n> a quote\n> on two lines\n\n' +
    '```js\nconst a = 1;\n```\n\n| a | b |\n|---|:-:|\n| 1 | 2 |\n\n<div>raw *HTML*</div>\n\n---\n',
).join('\n');

/** The pieces of `text` all at once; see convertInPieces. */
export function htmlChunks(text: string, options: ChunkOptions = {}): HtmlChunks | TooComplex {
  const chunks: string[] = [];
  return convertInPieces(text, (piece) => chunks.push(piece), options) ?? { chunks };
}
