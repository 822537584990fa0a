import { PARSE_ERROR_HTML, markedOrError, renderMarkdown, sanitize, sanitizeToMarkup } from './markdown';
import {
  OPENING_CHARACTERS,
  RENDER_LIMITS,
  containerDepth,
  convertInPieces,
  convertPart,
  firstScreenful,
  timeAllowed,
} from './markdownChunks';
import type { ChunkMessage, ChunkRequest, WorkerMessage } from './markdownWorker';
import { PieceWindow } from './pieceWindow';
import { replaceSpareWorker, returnWorker, takeSpareWorker, takeWorker } from './conversionWorker';
import { encodeForWorker } from './workerText';
import { afterNextPaint, yieldToPage } from '../yieldToPage';

export type RenderOutcome = { kind: 'rendered' } | { kind: 'too-complex'; reason: string } | { kind: 'cancelled' };

export interface RenderJob {
  /** Stops the job where it is; the body keeps what it holds until the caller replaces it. */
  cancel(): void;
  readonly done: Promise<RenderOutcome>;
}

// Documents up to this size render at once: they take a few milliseconds.
// (marked's inline rules are not linear on every text, so this stays small.)
const AT_ONCE_CHARACTERS = 8192;
// An opening screenful longer than this (a document of very long lines) is
// left to the worker as well.
const OPENING_MAX_CHARACTERS = 16_384;
// Pieces that have arrived are taken in for up to this long before the page
// gets the main thread back; taking one in costs a fraction of a millisecond.
const TASK_BUDGET_MS = 30;
// Joining a text this short takes about a millisecond, and it goes to the
// workers in the same task. A megabyte handed over in the task that joined it
// made that task last up to 100 ms.
const SHORT_TEXT_CHARACTERS = 524_288;
// A text (or what its start's conversion ahead leaves of it) this long is
// converted in two halves at once when two workers are ready: a warm worker
// converted some 3 KB a millisecond here, so a shorter text gains little.
const SPLIT_MIN_CHARACTERS = 65_536;
// Longer texts are converted by one worker: two at once each took longer per
// megabyte on this machine than one alone, and held the text twice.
const SPLIT_MAX_CHARACTERS = 1_048_576;

/** The messages of a conversion in order; `next` answers null once the conversion is no longer wanted. */
interface Conversion {
  next(): Promise<ChunkMessage | null>;
  /** A message has arrived that `next` has not handed out yet. */
  ready(): boolean;
}

function queue(): Conversion & { put(message: ChunkMessage | null): void } {
  const waiting: (ChunkMessage | null)[] = [];
  let wake: ((message: ChunkMessage | null) => void) | null = null;
  return {
    put(message) {
      if (wake) {
        const resolve = wake;
        wake = null;
        resolve(message);
      } else waiting.push(message);
    },
    next() {
      if (waiting.length) return Promise.resolve(waiting.shift()!);
      return new Promise((resolve) => (wake = resolve));
    },
    ready: () => waiting.length > 0,
  };
}

/** What a conversion works on: the whole text, and the length of the opening converted on its own. */
type ConversionInput = { text: string; firstSize: number };

function convertInPage(input: ConversionInput, messages: { put(message: ChunkMessage): void }): void {
  try {
    const refusal = convertInPieces(input.text, (piece, source) => messages.put({ piece, source }), {
      firstSize: input.firstSize,
    });
    messages.put(refusal ?? { finished: true });
  } catch (error) {
    messages.put({ error: String(error) });
  }
}

/** A conversion that has its worker and waits for its text. */
interface PendingConversion extends Conversion {
  /** Lets the worker convert what it can of the text's start while the rest is read. */
  begin(start: string): void;
  /** The whole text, to convert. */
  convert(text: string): void;
}

/**
 * The document's HTML in pieces as they are converted, from a worker (a
 * spare one when it is ready) when the page can start one; a long text is
 * converted in two halves at once when a second spare is ready, and the
 * second half's pieces wait for the first's. A worker is ended when the
 * answer is no longer wanted or takes longer than the time limit; a worker
 * that cannot load leaves its work to the page.
 */
function startConversion(firstSize: number, cancelled: Promise<void>): PendingConversion {
  const messages = queue();
  let worker = takeWorker();
  let second: Worker | null = null;
  let text: string | null = null;
  // The text's start given to the first worker, and how much of it that has
  // converted ahead so far.
  let started = 0;
  let convertedAhead = 0;
  // Where the second half is asked to start, once the text is split.
  let splitAt: number | null = null;
  let ended = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // Each worker's part, once converted: where its pieces end, and the elements they open.
  let firstPart: { end: number; elements: number } | null = null;
  let secondPart: { elements: number } | null = null;
  const secondPieces: ChunkMessage[] = [];
  const inPage = () => {
    if (ended || text === null) return;
    ended = true;
    convertInPage({ text, firstSize }, messages);
  };
  const end = (last: ChunkMessage | null) => {
    if (ended) return;
    ended = true;
    clearTimeout(timer);
    messages.put(last);
    // A worker that converted a long text is ended all the same: its heap
    // holds what converting it left behind.
    const keep = text !== null && text.length <= SPLIT_MAX_CHARACTERS;
    let replace = false;
    for (const [own, done] of [
      [worker, firstPart !== null],
      [second, secondPart !== null],
    ] as const) {
      if (own === null) continue;
      if (done && keep) returnWorker(own);
      else {
        own.terminate();
        replace = true;
      }
    }
    if (replace) replaceSpareWorker();
  };
  // Both halves converted: their elements count together.
  const bothConverted = () => {
    if (firstPart === null || secondPart === null) return;
    const elements = firstPart.elements + secondPart.elements;
    end(elements > RENDER_LIMITS.elements ? { tooComplex: `more than ${RENDER_LIMITS.elements} elements` } : { finished: true });
  };
  const secondInPage = () => {
    if (ended || text === null || splitAt === null) return;
    const converted = convertPart(text, (piece, source) => messages.put({ piece, source }), {}, null, { from: splitAt });
    if ('tooComplex' in converted) return end(converted);
    secondPart = converted;
    bothConverted();
  };
  const firstConverted = (last: Extract<ChunkMessage, { finished: true }>) => {
    firstPart = { end: last.end ?? Infinity, elements: last.elements ?? 0 };
    if (text === null || splitAt === null || firstPart.end >= text.length) {
      // The first worker went on to the end (or had the whole to convert).
      return end({ finished: true });
    }
    for (const piece of secondPieces.splice(0)) messages.put(piece);
    if (second === null) secondInPage();
    else bothConverted();
  };
  if (worker !== null) {
    const own = worker;
    own.onmessage = (event: MessageEvent<WorkerMessage>) => {
      if (ended) return;
      if ('aheadConverted' in event.data) convertedAhead = event.data.aheadConverted;
      else if ('piece' in event.data) messages.put(event.data);
      else if ('finished' in event.data) firstConverted(event.data);
      else end(event.data);
    };
    own.onerror = (event) => {
      event.preventDefault();
      // A script error inside the worker reaches its own handler; this is a
      // worker that could not start, so it has sent nothing.
      if (ended || worker !== own) return;
      own.terminate();
      worker = null;
      second?.terminate();
      second = null;
      clearTimeout(timer);
      replaceSpareWorker();
      inPage();
    };
  }
  const convertSecondHalf = (own: Worker) => {
    own.onmessage = (event: MessageEvent<WorkerMessage>) => {
      if (ended) return;
      if ('aheadConverted' in event.data) return;
      if ('piece' in event.data) {
        if (firstPart === null) secondPieces.push(event.data);
        else messages.put(event.data);
      } else if ('finished' in event.data) {
        secondPart = { elements: event.data.elements ?? 0 };
        bothConverted();
      } else end(event.data);
    };
    // As for the first worker: one that could not start has sent nothing,
    // and the page converts its half once the first is converted.
    own.onerror = (event) => {
      event.preventDefault();
      if (ended || second !== own) return;
      own.terminate();
      second = null;
      secondPieces.length = 0;
      replaceSpareWorker();
      if (firstPart !== null) secondInPage();
    };
  };
  void cancelled.then(() => end(null));
  return {
    next: messages.next,
    ready: messages.ready,
    begin(start) {
      if (worker === null || ended) return;
      // Encoded at once: a read's start is short (see readTextFile).
      const parts = [new TextEncoder().encode(start)];
      const request: ChunkRequest = { start: parts, firstSize };
      worker.postMessage(request, parts.map((part) => part.buffer));
      started = start.length;
    },
    convert(whole) {
      text = whole;
      if (worker === null) return inPage();
      const allowed = timeAllowed(whole);
      timer = setTimeout(() => end({ tooComplex: `converting took longer than ${Math.round(allowed / 1000)} s` }), allowed);
      // What the first worker has not converted ahead is split in two when
      // it is long and a second worker is ready: what the first may still be
      // converting of the start counts as its share.
      const rest = whole.length - convertedAhead;
      if (rest >= SPLIT_MIN_CHARACTERS && rest <= SPLIT_MAX_CHARACTERS) second = takeSpareWorker();
      if (second !== null) {
        // The first worker converts the whole start before it reads the rest,
        // and can stop only after it.
        splitAt = Math.max(started, convertedAhead + Math.round((whole.length - convertedAhead) / 2));
        convertSecondHalf(second);
      }
      // The first worker gets the text's bytes, handed over without a copy;
      // the second a copy of them.
      void encodeForWorker(whole, () => !ended).then((parts) => {
        if (ended || worker === null || parts === null) return;
        const half = splitAt === null ? undefined : { until: splitAt };
        if (second !== null && splitAt !== null) {
          const copies = parts.map((part) => part.slice());
          const request: ChunkRequest = { parts: copies, firstSize, half: { from: splitAt } };
          second.postMessage(request, copies.map((part) => part.buffer));
        }
        const request: ChunkRequest = { parts, firstSize, half };
        worker.postMessage(request, parts.map((part) => part.buffer));
      });
    },
  };
}

/** A document's text while it is read: its start now, the whole later. */
export interface ArrivingText {
  /** The text's start; the opening screenful is taken from it. */
  readonly start: string;
  /** The whole text; a rejection means the read ended without it. */
  readonly whole: Promise<string>;
}

/**
 * Renders `text` into `body`, replacing what it holds: a small document at
 * once; a larger one first its opening screenful, then the whole in pieces
 * that leave the page free between them. Each piece of a larger document has
 * a block of its own (appending into one element grew quadratically), and
 * only the pieces near the view of `scroller` hold nodes (see PieceWindow).
 * Given a text still arriving, the opening is taken from its start and the
 * rest waits for the whole; a read that ends without it ends the job as
 * cancelled (the reader decides what the view shows then). Answers
 * 'too-complex' (and leaves the body empty) when the document is beyond
 * RENDER_LIMITS.
 */
export function renderDocument(body: HTMLElement, source: string | ArrivingText, scroller: HTMLElement): RenderJob {
  let isCancelled = false;
  let cancel!: () => void;
  const cancelled = new Promise<void>((resolve) => (cancel = resolve));
  let pieces: PieceWindow | null = null;
  const tooComplex = (reason: string): RenderOutcome => {
    pieces?.dispose();
    body.replaceChildren();
    return { kind: 'too-complex', reason };
  };

  const run = async (): Promise<RenderOutcome> => {
    if (typeof source === 'string' && source.length <= AT_ONCE_CHARACTERS) {
      const depth = containerDepth(source);
      if (depth > RENDER_LIMITS.nestingDepth) return tooComplex(`nesting ${depth} levels deep`);
      body.replaceChildren(renderMarkdown(source));
      return { kind: 'rendered' };
    }
    // The opening fills the view. Its size is read before the body is
    // emptied: after a change of document the page is still laid out from
    // the scroll reset, and reading it afterwards would lay it out again.
    const view = { width: scroller.clientWidth, height: scroller.clientHeight };
    body.replaceChildren();
    pieces = new PieceWindow(body, scroller);
    // The worker checks the whole text; the page only what it renders itself.
    // The opening is cut from the start alone: the whole may still be
    // arriving, and looking for the cut in it would copy all of it at once.
    const cut = firstScreenful(typeof source === 'string' ? source : source.start, OPENING_CHARACTERS, view);
    const opening =
      cut !== null && cut.length <= OPENING_MAX_CHARACTERS && containerDepth(cut) <= RENDER_LIMITS.nestingDepth ? cut : null;
    const conversion = startConversion(opening?.length ?? 0, cancelled);
    // marked's HTML for the opening, to know the worker's first piece again.
    let openingHtml: string | null = null;
    if (opening !== null) {
      openingHtml = markedOrError(opening);
      pieces.add(sanitizeToMarkup(openingHtml), opening.length, true);
      // The opening is painted before the worker is given any of the text.
      await afterNextPaint();
      if (isCancelled) return { kind: 'cancelled' };
    }
    // The worker goes to work on the start of a text still arriving while
    // the rest is read; not before the opening is painted, as the two
    // slowed each other down (measured again with frames drawn without GL
    // compositing: the opening and the whole text both came later).
    if (typeof source !== 'string') conversion.begin(source.start);
    let text: string;
    if (typeof source === 'string') text = source;
    else {
      try {
        text = await source.whole;
      } catch {
        return { kind: 'cancelled' };
      }
      // Putting the whole text together takes tens of milliseconds at 10 MB;
      // the workers' start then comes in a task of its own. A short text
      // goes to them at once.
      if (text.length > SHORT_TEXT_CHARACTERS) {
        await yieldToPage();
        if (isCancelled) return { kind: 'cancelled' };
      }
    }
    conversion.convert(text);
    let taskStart = performance.now();
    for (let index = 0; ; ++index) {
      // A message that had to be waited for arrives in a task of its own.
      const waited = !conversion.ready();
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
      if (performance.now() - taskStart > TASK_BUDGET_MS) {
        await yieldToPage();
        if (isCancelled) return { kind: 'cancelled' };
        taskStart = performance.now();
      }
      // The opening was converted on its own; the first piece is the same
      // start converted with the whole document, and takes its place unless
      // it is the same HTML (a reference defined further down, or a list
      // going on past the cut, changes it). Each piece is sanitised when it
      // is first filled.
      if (index > 0) pieces.addConverted(message.piece, message.source);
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
    if (!isCancelled) body.removeAttribute('aria-busy');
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
