import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { ArrivingText } from './documentRender';
import { convertInPieces } from './markdownChunks';
import type { ChunkMessage, ChunkRequest } from './markdownWorker';
import { decodeInWorker } from './workerText';

// Stands in for the conversion worker: records what it is asked and answers
// the whole text as the worker does, a task later.
class FakeWorker {
  static made: FakeWorker[] = [];
  readonly asked: string[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<ChunkMessage>) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;

  constructor() {
    FakeWorker.made.push(this);
  }

  addEventListener() {}
  removeEventListener() {}

  postMessage(request: ChunkRequest) {
    this.asked.push('warm' in request ? 'warm' : 'start' in request ? 'start' : 'whole');
    if (!('parts' in request)) return;
    const text = decodeInWorker(request.parts);
    setTimeout(() => {
      const send = (data: ChunkMessage) => {
        if (!this.terminated) this.onmessage?.({ data } as MessageEvent<ChunkMessage>);
      };
      send(convertInPieces(text, (piece, source) => send({ piece, source }), { firstSize: request.firstSize }) ?? { finished: true });
    });
  }

  terminate() {
    this.terminated = true;
  }
}

// Each test starts with no spare worker: the modules holding it are loaded afresh.
let prepareSpareWorker: typeof import('./conversionWorker').prepareSpareWorker;
let renderDocument: typeof import('./documentRender').renderDocument;
beforeEach(async () => {
  vi.stubGlobal('Worker', FakeWorker);
  FakeWorker.made = [];
  vi.resetModules();
  ({ prepareSpareWorker } = await import('./conversionWorker'));
  ({ renderDocument } = await import('./documentRender'));
});
afterEach(() => {
  vi.unstubAllGlobals();
});

const large = (title: string) => `# ${title}\n\n` + Array.from({ length: 400 }, (_, i) => `## ${title} ${i}\n\n${'word '.repeat(40)}\n`).join('\n');

function view() {
  const scroller = document.createElement('div');
  const body = document.createElement('div');
  scroller.append(body);
  document.body.append(scroller);
  return { body, scroller };
}

it('a worker serves one document at a time: a document given up ends it, one converted to the end hands it to the next', async () => {
  prepareSpareWorker();
  const [first] = FakeWorker.made;
  expect(first.asked).toEqual(['warm']);

  const older = view();
  const olderJob = renderDocument(older.body, large('Older'), older.scroller);
  olderJob.cancel();
  await olderJob.done;
  expect(first.terminated).toBe(true);

  // A new spare follows the worker that was ended, warmed and untouched by
  // the document before it; the newer document, still arriving, takes it.
  await vi.waitFor(() => expect(FakeWorker.made).toHaveLength(2));
  const second = FakeWorker.made[1];
  expect(second.asked).toEqual(['warm']);
  const text = large('Newer');
  const arriving: ArrivingText = { start: text.slice(0, 20_000), whole: Promise.resolve(text) };
  const newer = view();
  expect(await renderDocument(newer.body, arriving, newer.scroller).done).toEqual({ kind: 'rendered' });
  expect(second.asked).toEqual(['warm', 'start', 'whole']);
  expect(newer.body.querySelectorAll('h2')).toHaveLength(400);
  expect(older.body.textContent).not.toContain('Older 399');

  // Its document converted, the worker stays and takes the next one.
  const last = view();
  expect(await renderDocument(last.body, large('Last'), last.scroller).done).toEqual({ kind: 'rendered' });
  expect(FakeWorker.made).toHaveLength(2);
  expect(second.terminated).toBe(false);
  expect(second.asked).toEqual(['warm', 'start', 'whole', 'whole']);
  expect(last.body.querySelectorAll('h2')).toHaveLength(400);
});

it('a worker coming back from its document ends a fresh spare started meanwhile', async () => {
  const a = view();
  const given = renderDocument(a.body, large('Given up'), a.scroller);
  const b = view();
  const kept = renderDocument(b.body, large('Kept'), b.scroller);
  const [, keptWorker] = FakeWorker.made;
  expect(keptWorker).toBeDefined();
  given.cancel();
  // The spare that replaces the ended worker comes before the kept document is converted.
  await vi.waitFor(() => expect(FakeWorker.made).toHaveLength(3));
  const fresh = FakeWorker.made[2];
  expect(await kept.done).toEqual({ kind: 'rendered' });
  expect(fresh.terminated).toBe(true);
  expect(keptWorker.terminated).toBe(false);
  const c = view();
  expect(await renderDocument(c.body, large('Next'), c.scroller).done).toEqual({ kind: 'rendered' });
  expect(keptWorker.asked).toEqual(['whole', 'whole']);
});
