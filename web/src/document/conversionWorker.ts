import type { ChunkRequest } from './markdownWorker';
import { afterNextPaint } from '../yieldToPage';
import { noOpeningUnderWay } from './openingsUnderWay';

// A new worker starts cold: loading its module, compiling marked's rules and
// running its code the first times took longer than converting a quarter of a
// megabyte once warm. So two workers are kept ready, started and warmed on a
// sample while the page is idle: the next document takes one, and a long one
// (up to about a megabyte) the other too, each converting half of it (see
// convertPart). A worker serves one document at a time. One that converted
// its part of a text up to about a megabyte to the end is the warmest there
// is and becomes a spare again; one whose conversion was given up is ended
// with it (there is no stopping it otherwise), as is one that converted a
// longer text (its heap holds what that left behind), and a new spare is
// started after the frame that follows.

interface Spare {
  worker: Worker;
  dropOnError: (event: Event) => void;
  /** It has converted a document, not only the sample. */
  warm: boolean;
}

const SPARES = 2;
const spares: Spare[] = [];
// A spare that could not start: the next would not either, and a document
// finds that out on its own.
let sparesFail = false;
let replacing = false;

function startWorker(): Worker | null {
  if (typeof Worker !== 'function') return null;
  try {
    return new Worker(new URL('./markdownWorker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
}

/** Starts spare workers and has them warm up on a sample, until two are ready. */
export function prepareSpareWorker(): void {
  while (spares.length < SPARES && !sparesFail) {
    const worker = startWorker();
    if (worker === null) return;
    makeSpare(worker, false);
    worker.postMessage({ warm: 'start' } satisfies ChunkRequest);
  }
}

function makeSpare(worker: Worker, warm: boolean): void {
  const dropOnError = (event: Event) => {
    event.preventDefault();
    worker.terminate();
    sparesFail = true;
    const at = spares.findIndex((spare) => spare.worker === worker);
    if (at >= 0) spares.splice(at, 1);
  };
  worker.addEventListener('error', dropOnError);
  spares.push({ worker, dropOnError, warm });
}

function take(spare: Spare): Worker {
  spares.splice(spares.indexOf(spare), 1);
  spare.worker.removeEventListener('error', spare.dropOnError);
  return spare.worker;
}

// The spare that has converted a document, if any: the warmer one.
const warmest = () => spares.find((spare) => spare.warm) ?? spares[0];

/**
 * A worker for one document: a spare (its sample may still be converting;
 * the document's request waits behind it), else a new one; null when the page
 * cannot start workers.
 */
export function takeWorker(): Worker | null {
  const spare = warmest();
  const taken = spare ? take(spare) : startWorker();
  pauseWarming();
  return taken;
}

// The spares still warming pause while a document's opening is prepared.
let pausing = false;

function pauseWarming(): void {
  if (pausing || spares.every((spare) => spare.warm)) return;
  pausing = true;
  const paused = spares.filter((spare) => !spare.warm).map((spare) => spare.worker);
  for (const worker of paused) worker.postMessage({ warm: 'pause' } satisfies ChunkRequest);
  void noOpeningUnderWay().then(() => {
    pausing = false;
    for (const worker of paused) worker.postMessage({ warm: 'resume' } satisfies ChunkRequest);
  });
}

/** A spare worker to convert half of a document, or null when none is ready. */
export function takeSpareWorker(): Worker | null {
  const spare = warmest();
  return spare ? take(spare) : null;
}

/**
 * Takes back a worker whose part of a document was converted to the end: it
 * becomes a spare, in place of one that has only converted the sample if two
 * are ready already.
 */
export function returnWorker(worker: Worker): void {
  worker.onmessage = null;
  worker.onerror = null;
  const cold = spares.find((spare) => !spare.warm);
  if (sparesFail || (spares.length >= SPARES && cold === undefined)) {
    worker.terminate();
    return;
  }
  if (spares.length >= SPARES) take(cold!).terminate();
  makeSpare(worker, true);
}

/** Prepares new spares once the page has painted its next frame. */
export function replaceSpareWorker(): void {
  if (replacing || spares.length >= SPARES || sparesFail) return;
  replacing = true;
  void afterNextPaint().then(() => {
    replacing = false;
    prepareSpareWorker();
  });
}
