import type { ChunkRequest } from './markdownWorker';
import { afterNextPaint } from '../yieldToPage';

// A new worker starts cold: loading its module, compiling marked's rules and
// running its code the first times took longer than converting a quarter of a
// megabyte once warm. So one worker is kept ready, started and warmed on a
// sample while the page is idle, and the next document takes it. A worker
// serves one document at a time. One that converted its document to the end
// is the warmest there is and becomes the spare again; one whose conversion
// was given up is ended with it (there is no stopping it otherwise), and a new
// spare is started after the frame that follows.

interface Spare {
  worker: Worker;
  dropOnError: (event: Event) => void;
}

let spare: Spare | null = null;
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

/** Starts a spare worker and has it convert a sample, unless one is ready. */
export function prepareSpareWorker(): void {
  if (spare !== null || sparesFail) return;
  const worker = startWorker();
  if (worker === null) return;
  makeSpare(worker);
  worker.postMessage({ warm: true } satisfies ChunkRequest);
}

function makeSpare(worker: Worker): void {
  const dropOnError = (event: Event) => {
    event.preventDefault();
    worker.terminate();
    sparesFail = true;
    if (spare?.worker === worker) spare = null;
  };
  worker.addEventListener('error', dropOnError);
  spare = { worker, dropOnError };
}

/**
 * A worker for one document: the spare (its sample may still be converting;
 * the document's request waits behind it), else a new one; null when the page
 * cannot start workers.
 */
export function takeWorker(): Worker | null {
  const taken = spare;
  if (taken === null) return startWorker();
  spare = null;
  taken.worker.removeEventListener('error', taken.dropOnError);
  return taken.worker;
}

/**
 * Takes back a worker whose document was converted to the end: it becomes
 * the spare, warmer than any fresh one, which it ends if there is one.
 */
export function returnWorker(worker: Worker): void {
  worker.onmessage = null;
  worker.onerror = null;
  if (sparesFail) {
    worker.terminate();
    return;
  }
  const cold = spare;
  if (cold !== null) {
    cold.worker.removeEventListener('error', cold.dropOnError);
    cold.worker.terminate();
  }
  makeSpare(worker);
}

/** Prepares a new spare once the page has painted its next frame. */
export function replaceSpareWorker(): void {
  if (replacing || spare !== null || sparesFail) return;
  replacing = true;
  void afterNextPaint().then(() => {
    replacing = false;
    prepareSpareWorker();
  });
}
