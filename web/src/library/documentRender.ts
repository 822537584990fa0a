import { PARSE_ERROR_HTML, renderMarkdown, sanitize } from './markdown';
import { RENDER_LIMITS, containerDepth, firstScreenful, htmlChunks, timeAllowed } from './markdownChunks';
import type { ChunkAnswer, ChunkRequest } from './markdownWorker';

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

/** Hands the main thread back to the page for input and painting, without the clamping of nested timers. */
function yieldToPage(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

function startWorker(): Worker | null {
  if (typeof Worker !== 'function') return null;
  try {
    return new Worker(new URL('./markdownWorker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
}

function chunksInPage(request: ChunkRequest): ChunkAnswer {
  try {
    return htmlChunks(request.text, { firstSize: request.firstSize });
  } catch (error) {
    return { error: String(error) };
  }
}

/**
 * The document's HTML in pieces, from a worker when the page can start one.
 * The worker is ended when the answer is no longer wanted or takes longer than
 * the time limit; a worker that cannot load leaves the work to the page.
 */
function chunksOf(request: ChunkRequest, cancelled: Promise<void>): Promise<ChunkAnswer | null> {
  const worker = startWorker();
  if (!worker) return Promise.resolve(chunksInPage(request));
  return new Promise<ChunkAnswer | null>((resolve) => {
    const finish = (answer: ChunkAnswer | null) => {
      clearTimeout(timer);
      worker.terminate();
      resolve(answer);
    };
    const allowed = timeAllowed(request.text);
    const timer = setTimeout(
      () => finish({ tooComplex: `converting took longer than ${Math.round(allowed / 1000)} s` }),
      allowed,
    );
    worker.onmessage = (event: MessageEvent<ChunkAnswer>) => finish(event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      // A script error inside the worker reaches its own handler; this is a
      // worker that could not start.
      clearTimeout(timer);
      worker.terminate();
      resolve(chunksInPage(request));
    };
    void cancelled.then(() => finish(null));
    worker.postMessage(request);
  });
}

/**
 * A block that holds one piece of a large document. Laying out a piece added
 * at the end then passes over the earlier pieces instead of every block of
 * the document before it, which made appending quadratic. The block has no
 * box of its own to speak of: margins collapse through it as before.
 */
function piece(fragment: DocumentFragment): HTMLElement {
  const block = document.createElement('div');
  block.className = 'markdown-piece';
  block.append(fragment);
  return block;
}

/**
 * Renders `text` into `body`, replacing what it holds: a small document at
 * once; a larger one first its opening screenful, then the whole in pieces
 * that leave the page free between them. Answers 'too-complex' (and leaves the
 * body empty) when the document is beyond RENDER_LIMITS.
 */
export function renderDocument(body: HTMLElement, text: string): RenderJob {
  let isCancelled = false;
  let cancel!: () => void;
  const cancelled = new Promise<void>((resolve) => (cancel = resolve));
  const tooComplex = (reason: string): RenderOutcome => {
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
    // The worker checks the whole text; the page only what it renders itself.
    const cut = firstScreenful(text);
    const opening =
      cut !== null && cut.length <= OPENING_MAX_CHARACTERS && containerDepth(cut) <= RENDER_LIMITS.nestingDepth ? cut : null;
    if (opening === null) body.replaceChildren();
    else body.replaceChildren(piece(renderMarkdown(opening)));
    const answer = await chunksOf({ text, firstSize: opening?.length ?? 0 }, cancelled);
    if (isCancelled || answer === null) return { kind: 'cancelled' };
    if ('tooComplex' in answer) return tooComplex(answer.tooComplex);
    if ('error' in answer) {
      console.error('Error parsing markdown:', answer.error);
      body.replaceChildren(sanitize(PARSE_ERROR_HTML));
      return { kind: 'rendered' };
    }
    for (const [index, chunk] of answer.chunks.entries()) {
      if (index > 0) {
        await yieldToPage();
        if (isCancelled) return { kind: 'cancelled' };
      }
      const next = piece(sanitize(chunk));
      if (index === 0) body.replaceChildren(next);
      else body.append(next);
    }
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
      cancel();
    },
    done,
  };
}
