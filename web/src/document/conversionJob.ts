import { marked } from 'marked';
import { RENDER_LIMITS, convertPart, timeAllowed, type ConvertedPart, type TextHalf } from './markdownChunks';
import type { ChunkMessage, ChunkRequest, WorkerMessage } from './markdownWorker';
import { replaceSpareWorker, returnWorker, takeSpareWorker, takeWorker } from './conversionWorker';
import type { DocumentText } from './documentText';
import { encodeForWorker } from './workerText';

// A document is converted away from the page's main thread, by a worker that
// can be ended: marked's inline rules are not linear on every text (a few
// kilobytes of one pattern took a minute), and no conversion may hold the
// page for longer than it takes to end it. The job is made of small parts:
// the worker part (one worker converting the whole text or half of it), the
// halves joined in order, the deadline, and the page part that stands in for
// a worker that cannot start.

// A text (or what its start's conversion ahead leaves of it) this long is
// converted in two halves at once when two workers are ready: a warm worker
// converted some 3 KB a millisecond here, so a shorter text gains little.
// Without the halves, the whole of a 1 MB document came 15 to 50 % later
// (three runs, builds interleaved), of half a megabyte mostly too.
const SPLIT_MIN_CHARACTERS = 65_536;
// Longer texts are converted by one worker: two at once each took longer per
// megabyte on this machine than one alone, and held the text twice.
const SPLIT_MAX_CHARACTERS = 1_048_576;

/** How a conversion ends: every piece sent, the document refused, or a failure. */
export type ConversionEnd = Exclude<ChunkMessage, { piece: string }>;
type Piece = Extract<ChunkMessage, { piece: string }>;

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

/** Ends a conversion that takes longer than its document is allowed; set again when the whole text is known. */
class Deadline {
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly expire: (refusal: ChunkMessage) => void) {}

  setFor(text: DocumentText): void {
    clearTimeout(this.timer);
    const allowed = timeAllowed(text);
    this.timer = setTimeout(
      () => this.expire({ tooComplex: `converting took longer than ${Math.round(allowed / 1000)} s` }),
      allowed,
    );
  }

  clear(): void {
    clearTimeout(this.timer);
  }
}

/** What a worker part tells the job. */
interface WorkerPartEvents {
  opening(html: string | null): void;
  aheadConverted(characters: number): void;
  piece(piece: Piece): void;
  converted(part: Partial<ConvertedPart>): void;
  ended(end: ConversionEnd): void;
  /** The worker could not start; it has sent nothing. */
  failed(): void;
}

/** One worker converting a document's text, or half of it. */
class WorkerPart {
  /** Its part was converted to the end. */
  done = false;

  constructor(
    readonly worker: Worker,
    events: WorkerPartEvents,
  ) {
    worker.onmessage = (event: MessageEvent<WorkerMessage>) => {
      const message = event.data;
      if ('opening' in message) events.opening(message.opening);
      else if ('aheadConverted' in message) events.aheadConverted(message.aheadConverted);
      else if ('piece' in message) events.piece(message);
      else if ('finished' in message) {
        this.done = true;
        events.converted(message);
      } else events.ended(message);
    };
    // A script error inside the worker reaches its own handler; this is a
    // worker that could not start, so it has sent nothing.
    worker.onerror = (event) => {
      event.preventDefault();
      events.failed();
    };
  }

  send(request: ChunkRequest, transfer: Transferable[] = []): void {
    this.worker.postMessage(request, transfer);
  }

  /** Lets go of the worker: kept as a spare when `keep` and its part is done, else ended. Answers whether it was ended. */
  release(keep: boolean): boolean {
    this.worker.onmessage = null;
    this.worker.onerror = null;
    if (this.done && keep) {
      returnWorker(this.worker);
      return false;
    }
    this.worker.terminate();
    return true;
  }
}

/**
 * The two halves of a text converted at once: the second half's pieces wait
 * for the first half's end, and the elements of both count together.
 */
class JoinedHalves {
  private first: { end: number; elements: number } | null = null;
  private second: { elements: number } | null = null;
  private readonly held: Piece[] = [];

  constructor(private readonly put: (message: ChunkMessage) => void) {}

  secondPiece(piece: Piece): void {
    if (this.first === null) this.held.push(piece);
    else this.put(piece);
  }

  /** The first half converted; answers the end when it went on over the whole text, else null. */
  firstConverted(part: Partial<ConvertedPart>, textLength: number): ConversionEnd | null {
    this.first = { end: part.end ?? Infinity, elements: part.elements ?? 0 };
    if (this.first.end >= textLength) return { finished: true };
    for (const piece of this.held.splice(0)) this.put(piece);
    return this.both();
  }

  /** The second half converted; answers the end once both are. */
  secondConverted(part: Partial<ConvertedPart>): ConversionEnd | null {
    this.second = { elements: part.elements ?? 0 };
    return this.both();
  }

  /** The second half's worker could not start: what it sent goes. */
  secondLost(): void {
    this.held.length = 0;
  }

  get firstIsConverted(): boolean {
    return this.first !== null;
  }

  private both(): ConversionEnd | null {
    if (this.first === null || this.second === null) return null;
    const elements = this.first.elements + this.second.elements;
    return elements > RENDER_LIMITS.elements
      ? { tooComplex: `more than ${RENDER_LIMITS.elements} elements` }
      : { finished: true };
  }
}

/**
 * The page's stand-in for a worker that cannot start: it converts the text
 * (or a half of it) itself, and gives up once the deadline has passed, which
 * it can notice only between pieces.
 */
function convertInPage(
  text: DocumentText,
  firstSize: number,
  put: (message: ChunkMessage) => void,
  expired: () => boolean,
  half?: TextHalf,
): ConversionEnd | ConvertedPart {
  const GIVEN_UP = {};
  try {
    // Only a page without workers comes here, and converts the whole text
    // on its main thread anyway.
    return convertPart(
      text.toString(),
      (piece, source) => {
        if (expired()) throw GIVEN_UP;
        put({ piece, source });
      },
      { firstSize },
      null,
      half,
    );
  } catch (error) {
    if (error === GIVEN_UP) return { tooComplex: 'converting took too long' };
    return { error: String(error) };
  }
}

function openingInPage(opening: string): string | null {
  try {
    return marked.parse(opening, { async: false });
  } catch {
    return null;
  }
}

/** A conversion that has its worker and waits for its text. */
export interface PendingConversion extends Conversion {
  /** marked's HTML for the document's opening, or null when it could not be converted. */
  opening(text: string): Promise<string | null>;
  /** Lets the worker convert what it can of the text's start while the rest is read. */
  begin(start: string): void;
  /** The whole text, to convert. */
  convert(text: DocumentText): void;
}

/**
 * The document's HTML in pieces as they are converted, from a worker (a
 * spare one when it is ready); a long text is converted in two halves at
 * once when a second spare is ready. The job ends its workers when the answer
 * is no longer wanted or takes longer than the deadline.
 */
export function startConversion(firstSize: number, cancelled: Promise<void>, known: DocumentText): PendingConversion {
  const messages = queue();
  let text: DocumentText | null = null;
  let ended = false;
  // The text's start given to the first worker, and how much of it that has
  // converted ahead so far.
  let started = 0;
  let convertedAhead = 0;
  let splitAt: number | null = null;
  let openingWanted: ((html: string | null) => void) | null = null;
  const halves = new JoinedHalves(messages.put);
  const deadline = new Deadline((refusal) => end(refusal));
  deadline.setFor(known);

  const end = (last: ChunkMessage | null) => {
    if (ended) return;
    ended = true;
    deadline.clear();
    openingWanted?.(null);
    messages.put(last);
    // A worker that converted a long text is ended all the same: its heap
    // holds what converting it left behind.
    const keep = text !== null && text.length <= SPLIT_MAX_CHARACTERS;
    let replace = false;
    for (const part of [first, second]) if (part?.release(keep)) replace = true;
    if (replace) replaceSpareWorker();
  };
  const expired = () => ended;

  const secondInPage = () => {
    if (ended || text === null || splitAt === null) return;
    const converted = convertInPage(text, firstSize, messages.put, expired, { from: splitAt });
    if (!('end' in converted)) return end(converted);
    const last = halves.secondConverted(converted);
    if (last) end(last);
  };
  const firstInPage = () => {
    if (ended || text === null) return;
    const converted = convertInPage(text, firstSize, messages.put, expired);
    end('end' in converted ? { finished: true } : converted);
  };

  const firstEvents: WorkerPartEvents = {
    opening: (html) => {
      openingWanted?.(html);
      openingWanted = null;
    },
    aheadConverted: (characters) => (convertedAhead = characters),
    piece: messages.put,
    converted: (part) => {
      if (text === null || splitAt === null) return end({ finished: true });
      const last = halves.firstConverted(part, text.length);
      if (last) return end(last);
      if (second === null) secondInPage();
    },
    ended: end,
    failed: () => {
      if (ended || first === null) return;
      first.release(false);
      first = null;
      second?.release(false);
      second = null;
      replaceSpareWorker();
      openingWanted?.(null);
      openingWanted = null;
      firstInPage();
    },
  };
  const secondEvents: WorkerPartEvents = {
    opening: () => {},
    aheadConverted: () => {},
    piece: (piece) => halves.secondPiece(piece),
    converted: (part) => {
      const last = halves.secondConverted(part);
      if (last) end(last);
    },
    ended: end,
    // The page converts this half once the first is converted.
    failed: () => {
      if (ended || second === null) return;
      second.release(false);
      second = null;
      halves.secondLost();
      replaceSpareWorker();
      if (halves.firstIsConverted) secondInPage();
    },
  };

  const taken = takeWorker();
  let first: WorkerPart | null = taken === null ? null : new WorkerPart(taken, firstEvents);
  let second: WorkerPart | null = null;
  void cancelled.then(() => end(null));

  return {
    next: messages.next,
    ready: messages.ready,
    opening(opening) {
      if (ended) return Promise.resolve(null);
      if (first === null) return Promise.resolve(openingInPage(opening));
      return new Promise((resolve) => {
        openingWanted = resolve;
        first!.send({ opening });
      });
    },
    begin(start) {
      if (first === null || ended) return;
      // Encoded at once: a read's start is short (see readTextParts).
      const parts = [new TextEncoder().encode(start)];
      first.send(
        { start: parts, firstSize },
        parts.map((part) => part.buffer),
      );
      started = start.length;
    },
    convert(whole) {
      text = whole;
      if (ended) return;
      deadline.setFor(whole);
      if (first === null) return firstInPage();
      // What the first worker has not converted ahead is split in two when
      // it is long and a second worker is ready: what the first may still be
      // converting of the start counts as its share.
      const rest = whole.length - convertedAhead;
      const spare = rest >= SPLIT_MIN_CHARACTERS && rest <= SPLIT_MAX_CHARACTERS ? takeSpareWorker() : null;
      if (spare !== null) {
        second = new WorkerPart(spare, secondEvents);
        // The first worker converts the whole start before it reads the rest,
        // and can stop only after it.
        splitAt = Math.max(started, convertedAhead + Math.round(rest / 2));
      }
      // The first worker gets the text's bytes, handed over without a copy;
      // the second a copy of them.
      void encodeForWorker(whole, () => !ended).then((parts) => {
        if (ended || first === null || parts === null) return;
        if (second !== null && splitAt !== null) {
          const copies = parts.map((part) => part.slice());
          second.send(
            { parts: copies, firstSize, half: { from: splitAt } },
            copies.map((part) => part.buffer),
          );
        }
        const half = splitAt === null ? undefined : { until: splitAt };
        first.send(
          { parts, firstSize, half },
          parts.map((part) => part.buffer),
        );
      });
    },
  };
}
