import { PARSE_ERROR_HTML, markedOrError, renderMarkdown, sanitize, sanitizeToMarkup } from './markdown';
import {
  RENDER_LIMITS,
  type RenderLimits,
  containerDepth,
  convertInPieces,
  firstScreenful,
  timeAllowed,
} from './markdownChunks';
import type { ChunkMessage, ChunkRequest } from './markdownWorker';
import { PieceWindow } from './pieceWindow';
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

function startWorker(): Worker | null {
  if (typeof Worker !== 'function') return null;
  try {
    return new Worker(new URL('./markdownWorker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
}

/** The messages of a conversion in order; `next` answers null once the conversion is no longer wanted. */
export interface Conversion {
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

function convertInPage(request: ChunkRequest, messages: { put(message: ChunkMessage): void }): void {
  try {
    const { text, ...options } = request;
    const outcome = convertInPieces(text, (piece, source) => messages.put({ piece, source }), options);
    messages.put('tooComplex' in outcome ? outcome : { finished: outcome });
  } catch (error) {
    messages.put({ error: String(error) });
  }
}

/** One part's messages, from a worker of its own when the page can start one. */
function convertPart(request: ChunkRequest): { messages: Conversion; stop(): void } {
  const messages = queue();
  const worker = startWorker();
  if (!worker) {
    convertInPage(request, messages);
    return { messages, stop() {} };
  }
  let stopped = false;
  const stop = () => {
    stopped = true;
    worker.terminate();
  };
  worker.onmessage = (event: MessageEvent<ChunkMessage>) => {
    if (!stopped) messages.put(event.data);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    // A script error inside the worker reaches its own handler; this is a
    // worker that could not start, so it has sent nothing.
    if (stopped) return;
    stop();
    convertInPage(request, messages);
  };
  worker.postMessage(request);
  return { messages, stop };
}

// A document is converted in parts of at least this many characters, each in
// a worker of its own, at most this many at once: lexing is most of the time
// a document takes, and the parts are lexed side by side.
const PART_CHARACTERS = 256 * 1024;
const PARTS_AT_MOST = 3;

/** Where each part of a text of `length` characters starts. */
function partStarts(length: number, partCharacters: number): number[] {
  const cores = typeof navigator === 'object' ? navigator.hardwareConcurrency || 1 : 1;
  const workers = typeof Worker === 'function' ? Math.min(PARTS_AT_MOST, cores - 1) : 1;
  const parts = Math.max(1, Math.min(workers, Math.floor(length / partCharacters)));
  return Array.from({ length: parts }, (_, index) => Math.round((index * length) / parts));
}

export interface ConvertOptions {
  partCharacters?: number;
  limits?: RenderLimits;
}

/**
 * The document's HTML in pieces, in order, as they are converted, in parts
 * side by side. Every worker is ended when the answer is no longer wanted or
 * takes longer than the time limit; a worker that cannot load leaves its part
 * to the page.
 */
export function convert(
  { text, firstSize }: { text: string; firstSize: number },
  cancelled: Promise<void>,
  { partCharacters = PART_CHARACTERS, limits = RENDER_LIMITS }: ConvertOptions = {},
): Conversion {
  const output = queue();
  const starts = partStarts(text.length, partCharacters);
  const parts = starts.map((from, index) =>
    convertPart({ text, firstSize: index === 0 ? firstSize : 0, from, to: starts[index + 1] ?? Infinity, limits }),
  );
  let ended = false;
  const end = (last: ChunkMessage | null) => {
    if (ended) return;
    ended = true;
    clearTimeout(timer);
    for (const part of parts) part.stop();
    output.put(last);
  };
  const allowed = timeAllowed(text, limits);
  const timer = setTimeout(
    () => end({ tooComplex: `converting took longer than ${Math.round(allowed / 1000)} s` }),
    allowed,
  );
  void cancelled.then(() => end(null));
  // Each part's pieces follow those of the part before; the limit on elements
  // holds for the parts together.
  void (async () => {
    let elements = 0;
    for (const [index, part] of parts.entries()) {
      for (;;) {
        const message = await part.messages.next();
        if (ended || message === null) return;
        if ('piece' in message) {
          output.put(message);
          continue;
        }
        part.stop();
        if (!('finished' in message)) return end(message);
        elements += message.finished.elements;
        if (elements > limits.elements) return end({ tooComplex: `more than ${limits.elements} elements` });
        // A part that left raw HTML open at its end went on to the end.
        if (message.finished.toTheEnd || index === parts.length - 1) return end(message);
        break;
      }
    }
  })();
  return output;
}

/**
 * Renders `text` into `body`, replacing what it holds: a small document at
 * once; a larger one first its opening screenful, then the whole in pieces
 * that leave the page free between them. Each piece of a larger document has
 * a block of its own (appending into one element grew quadratically), and
 * only the pieces near the view of `scroller` hold nodes (see PieceWindow).
 * Answers 'too-complex' (and leaves the body empty) when the document is
 * beyond RENDER_LIMITS.
 */
export function renderDocument(body: HTMLElement, text: string, scroller: HTMLElement): RenderJob {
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
    if (text.length <= AT_ONCE_CHARACTERS) {
      const depth = containerDepth(text);
      if (depth > RENDER_LIMITS.nestingDepth) return tooComplex(`nesting ${depth} levels deep`);
      body.replaceChildren(renderMarkdown(text));
      return { kind: 'rendered' };
    }
    body.replaceChildren();
    pieces = new PieceWindow(body, scroller);
    // The worker checks the whole text; the page only what it renders itself.
    const cut = firstScreenful(text);
    const opening =
      cut !== null && cut.length <= OPENING_MAX_CHARACTERS && containerDepth(cut) <= RENDER_LIMITS.nestingDepth ? cut : null;
    if (opening !== null) {
      pieces.add(sanitizeToMarkup(markedOrError(opening)), opening.length, true);
      // The opening is painted before the worker starts and copies the text.
      await afterNextPaint();
      if (isCancelled) return { kind: 'cancelled' };
    }
    const conversion = convert({ text, firstSize: opening?.length ?? 0 }, cancelled);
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
      // start converted with the whole document, and takes its place. Each
      // piece is sanitised when it is first filled.
      if (index === 0) pieces.replaceFirst(message.piece, message.source);
      else pieces.addConverted(message.piece, message.source);
    }
    pieces.update();
    return { kind: 'rendered' };
  };

  // Assistive technology (and anything else watching) is told while the
  // document is still arriving.
  body.setAttribute('aria-busy', 'true');
  const done = run().finally(() => {
    if (!isCancelled) body.removeAttribute('aria-busy');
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
