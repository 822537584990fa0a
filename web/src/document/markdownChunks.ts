import { type RenderLimits, RENDER_LIMITS, type TooComplex, containerDepth } from './renderLimits';
import { PieceConverter, type Take } from './pieceConverter';
import { lexedSections, sectionStartAt } from './sectionCuts';

// Converting a document into pieces of HTML, whole or in two halves at once,
// or its start while the rest is still being read. The pure half of
// rendering a document: it runs in the page and in the rendering worker
// alike, so it touches no DOM.

export { RENDER_LIMITS, containerDepth, timeAllowed } from './renderLimits';
export type { RenderLimits, TooComplex } from './renderLimits';
export { OPENING_CHARACTERS, firstScreenful } from './openingScreenful';
export type { ViewSize } from './openingScreenful';

export type HtmlChunks = { chunks: string[] };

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
    this.converter = new PieceConverter(
      (piece, source) => this.held.push([piece, source]),
      chunkSize,
      firstSize,
      limits,
    );
    // A reference may be defined anywhere (the whole is then lexed at once),
    // and nesting beyond the limit is never lexed.
    if (this.lines.includes(']:') || containerDepth(this.lines) > limits.nestingDepth) return;
    // The last section's end may still move with the rest of the text: it
    // is never lexed here.
    for (const section of lexedSections(this.lines, chunkSize, { throughEnd: false })) {
      this.refusal = this.converter.convert(section.tokens);
      this.converted = section.end;
      if (this.refusal) return;
      progress(this.converted);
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
export function convertInPieces(
  text: string,
  take: Take,
  options: ChunkOptions = {},
  ahead: StartConversion | null = null,
): TooComplex | null {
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
    for (const section of lexedSections(text, chunkSize, { from })) {
      const refusal = converter.convert(section.tokens);
      if (refusal) return refusal;
    }
    converter.finish();
    return { end: text.length, elements: converter.elements };
  }
  const continued = ahead?.continueWith(text, options, take) ?? null;
  if (continued?.refusal) return continued.refusal;
  const converter = continued?.converter ?? new PieceConverter(take, chunkSize, firstSize, limits);
  // Section by section, so that the first pieces go out before the whole
  // text is lexed, and the tokens of the whole are never held at once. The
  // first half stops where a section ends at its cut with nothing left open;
  // where marked's tokens allow no section to end there, or raw HTML is
  // still open, it goes on to the end.
  for (const section of lexedSections(text, chunkSize, { from: continued?.from ?? 0, until: cut })) {
    const refusal = converter.convert(section.tokens);
    if (refusal) return refusal;
    if (section.end === cut && cut < text.length && converter.balanced) {
      converter.finish();
      return { end: cut, elements: converter.elements };
    }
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
