import { PARSE_ERROR_HTML, sanitize, sanitizeToMarkup } from './markdown';
import { OPENING_CHARACTERS, RENDER_LIMITS, containerDepth, firstScreenful } from './markdownChunks';
import { PIECE_MAX_CHARACTERS, PIECE_TOO_LONG } from './renderLimits';
import { PieceWindow } from './pieceWindow';
import { startConversion } from './conversionJob';
import { openingBegun } from './openingsUnderWay';
import type { DocumentText } from './documentText';
import { afterNextPaint, yieldToPage } from '../yieldToPage';

export type RenderOutcome = { kind: 'rendered' } | { kind: 'too-complex'; reason: string } | { kind: 'cancelled' };

export interface RenderJob {
  /** Stops the job where it is; the body keeps what it holds until the caller replaces it. */
  cancel(): void;
  readonly done: Promise<RenderOutcome>;
}

// An opening screenful longer than this (a document of very long lines) is
// left to the whole text's conversion.
const OPENING_MAX_CHARACTERS = 16_384;
// The opening is looked for in the text's start this long (that of a read's
// start): it ends far sooner, or is too long to convert on its own.
const OPENING_SOURCE_CHARACTERS = 98_304;
// A text this short goes to the workers in the task that has it whole. A
// megabyte handed over in the task that joined it made that task last up to
// 100 ms.
const SHORT_TEXT_CHARACTERS = 524_288;
// Pieces that have arrived are taken in for up to this long before the page
// gets the main thread back; taking one in costs a fraction of a millisecond.
const TASK_BUDGET_MS = 30;
// What one piece may hold (its length: PIECE_MAX_CHARACTERS, which the worker
// checks before it sends one). A piece is one block of the document or more, and
// the page sanitises, inserts and lays out a piece in one task. Measured in
// this web view on a busy machine: a paragraph of 2,500 emphasised words or
// 5,000 links took 400 to 800 ms to sanitise and lay out, 10,000 unclosed
// <div>s 700 ms; a word that has to be broken to fit the view grows far faster
// than its length (16 KB: 50 ms; 256 KB: about a second; 1 MB: over 6 s),
// while code keeps its lines unbroken and costs little. A document with a
// larger block, or a longer word outside code, is shown as source.
const PIECE_MAX_ELEMENTS = 2_048;
const WORD_MAX_CHARACTERS = 16_384;

/** Whether `<` at `at` opens a td or th element. */
function isCellTag(html: string, at: number): boolean {
  const kind = html.charCodeAt(at + 2);
  const after = html.charCodeAt(at + 3);
  return (kind === 0x64 || kind === 0x68) && (after === 0x3e || after <= 0x20);
}

/**
 * Why a piece cannot be shown within a task, or null when it can: too long,
 * too many elements or table cells, or a word outside code blocks longer
 * than WORD_MAX_CHARACTERS (tags break no word). The worker refuses a
 * document with a larger table before it sends a piece of it; the opening,
 * converted on its own, can be the start of one (201 columns of a few rows
 * held the page for over 100 ms).
 */
function tooLargeToShow(html: string): string | null {
  if (html.length > PIECE_MAX_CHARACTERS) return PIECE_TOO_LONG;
  let run = 0;
  let elements = 0;
  let cells = 0;
  for (let at = 0; at < html.length; ++at) {
    const code = html.charCodeAt(at);
    if (code === 0x3c) {
      const next = html.charCodeAt(at + 1);
      if (next !== 0x2f && next !== 0x21 && ++elements > PIECE_MAX_ELEMENTS) {
        return `a block of more than ${PIECE_MAX_ELEMENTS} elements`;
      }
      if (next === 0x74) {
        if (html.startsWith('<table', at)) cells = 0;
        else if (isCellTag(html, at) && ++cells > RENDER_LIMITS.tableCells)
          return `a table of more than ${RENDER_LIMITS.tableCells} cells`;
      }
      if (html.startsWith('<pre', at) && /[\s>]/.test(html.charAt(at + 4))) {
        const end = html.indexOf('</pre>', at);
        if (end < 0) break;
        at = end + 5;
        run = 0;
        continue;
      }
      const close = html.indexOf('>', at);
      if (close < 0) break;
      at = close;
    } else if (code <= 0x20) run = 0;
    else if (++run > WORD_MAX_CHARACTERS)
      return `a line of more than ${WORD_MAX_CHARACTERS} characters without a space`;
  }
  return null;
}

// A document not whole after this long says how far its conversion has come.
const PROGRESS_AFTER_MS = 1000;
const PROGRESS_EVERY_MS = 250;

/** How much of a document is converted: characters of Markdown, of `total` (null while the text is still read). */
export interface RenderProgress {
  converted: number;
  total: number | null;
}

/** A document's text while it is read: its start now, the whole later. */
export interface ArrivingText {
  /** The text's start; the opening screenful is taken from it. */
  readonly start: string;
  /** The whole text; a rejection means the read ended without it. */
  readonly whole: Promise<DocumentText>;
}

function isArriving(source: DocumentText | ArrivingText): source is ArrivingText {
  return typeof source !== 'string' && 'whole' in source;
}

/**
 * Renders `text` into `body`, replacing what it holds: first its opening
 * screenful, then the whole in pieces that leave the page free between them,
 * all converted by a worker (see startConversion). Each piece has a block of
 * its own (appending into one element grew quadratically), and only the
 * pieces near the view of `scroller` hold nodes (see PieceWindow). Given a
 * text still arriving, the opening is taken from its start and the rest waits
 * for the whole; a read that ends without it ends the job as cancelled (the
 * reader decides what the view shows then). Answers 'too-complex' (and leaves
 * the body empty) when the document is beyond RENDER_LIMITS. A document not
 * whole after a second has its progress told to `progress`, and null once it
 * ends.
 */
export function renderDocument(
  body: HTMLElement,
  source: DocumentText | ArrivingText,
  scroller: HTMLElement,
  progress: (state: RenderProgress | null) => void = () => {},
): RenderJob {
  let isCancelled = false;
  let cancel!: () => void;
  const cancelled = new Promise<void>((resolve) => (cancel = resolve));
  let pieces: PieceWindow | null = null;
  const tooComplex = (reason: string): RenderOutcome => {
    pieces?.dispose();
    body.replaceChildren();
    return { kind: 'too-complex', reason };
  };
  const startedAt = performance.now();
  let toldAt = -Infinity;
  let told = false;
  const tell = (state: RenderProgress) => {
    const now = performance.now();
    if (now - startedAt < PROGRESS_AFTER_MS || now - toldAt < PROGRESS_EVERY_MS) return;
    toldAt = now;
    told = true;
    progress(state);
  };

  const openingEnded = openingBegun();

  const run = async (): Promise<RenderOutcome> => {
    const known = isArriving(source) ? source.start : source;
    const start = known.slice(0, OPENING_SOURCE_CHARACTERS);
    // The opening fills the view. Its size is read before the body is
    // emptied: after a change of document the page is still laid out from
    // the scroll reset, and reading it afterwards would lay it out again.
    const view = { width: scroller.clientWidth, height: scroller.clientHeight };
    body.replaceChildren();
    pieces = new PieceWindow(body, scroller);
    // The worker checks the whole text; the page only the opening it asks
    // for on its own. The opening is cut from the start alone: the whole may
    // still be arriving, and looking for the cut in it would copy all of it
    // at once.
    const cut = firstScreenful(start, OPENING_CHARACTERS, view);
    const opening =
      cut !== null && cut.length <= OPENING_MAX_CHARACTERS && containerDepth(cut) <= RENDER_LIMITS.nestingDepth
        ? cut
        : null;
    const conversion = startConversion(opening?.length ?? 0, cancelled, known);
    // marked's HTML for the opening, to know the worker's first piece again.
    let openingHtml: string | null = null;
    if (opening !== null) {
      openingHtml = await conversion.opening(opening);
      if (isCancelled) return { kind: 'cancelled' };
      if (openingHtml !== null && tooLargeToShow(openingHtml) === null) {
        pieces.add(sanitizeToMarkup(openingHtml), opening.length, true);
        // The opening is painted before the worker is given any of the text.
        await afterNextPaint();
        if (isCancelled) return { kind: 'cancelled' };
      }
    }
    openingEnded();
    // The worker goes to work on the start of a text still arriving while
    // the rest is read; not before the opening is painted, as the two
    // slowed each other down (measured again with frames drawn without GL
    // compositing: the opening and the whole text both came later).
    if (isArriving(source)) conversion.begin(source.start);
    let text: DocumentText;
    if (!isArriving(source)) text = source;
    else {
      try {
        text = await source.whole;
      } catch {
        return { kind: 'cancelled' };
      }
      // The read's last slice was decoded, and the whole shown, in the task
      // that got here; the workers' start comes in a task of its own. A
      // short text goes to them at once.
      if (text.length > SHORT_TEXT_CHARACTERS) {
        await yieldToPage();
        if (isCancelled) return { kind: 'cancelled' };
      }
    }
    conversion.convert(text);
    let converted = 0;
    let taskStart = performance.now();
    for (let index = 0; ; ++index) {
      // A message that had to be waited for arrives in a task of its own.
      const waited = !conversion.ready();
      if (waited) tell({ converted, total: text.length });
      const message = await conversion.next();
      if (isCancelled || message === null) return { kind: 'cancelled' };
      if (waited) taskStart = performance.now();
      if ('tooComplex' in message) return tooComplex(message.tooComplex);
      if ('error' in message) {
        console.error('Error parsing markdown:', message.error);
        pieces.dispose();
        body.replaceChildren(sanitize(PARSE_ERROR_HTML));
        return { kind: 'rendered' };
      }
      if ('finished' in message) break;
      const tooLarge = tooLargeToShow(message.piece);
      if (tooLarge !== null) return tooComplex(tooLarge);
      if (performance.now() - taskStart > TASK_BUDGET_MS) {
        await yieldToPage();
        if (isCancelled) return { kind: 'cancelled' };
        taskStart = performance.now();
      }
      converted += message.source;
      // The opening was converted on its own; the first piece is the same
      // start converted with the whole document, and takes its place unless
      // it is the same HTML (a reference defined further down, or a list
      // going on past the cut, changes it). Each piece is sanitised when it
      // is first filled.
      if (index > 0) pieces.addConverted(message.piece, message.source);
      else if (openingHtml === null) pieces.replaceFirst(message.piece, message.source);
      else if (message.piece !== openingHtml || message.source !== opening?.length) {
        pieces.replaceFirst(message.piece, message.source);
      }
    }
    pieces.update();
    return { kind: 'rendered' };
  };

  // Assistive technology (and anything else watching) is told while the
  // document is still arriving.
  body.setAttribute('aria-busy', 'true');
  const done = run().finally(() => {
    openingEnded();
    if (!isCancelled) body.removeAttribute('aria-busy');
    if (told) progress(null);
    // A read that ended without the whole leaves a worker waiting for it.
    cancel();
  });
  return {
    cancel() {
      isCancelled = true;
      pieces?.dispose();
      cancel();
    },
    done,
  };
}
