import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { prepareSpareWorker } from './conversionWorker';
import { renderDocument, type ArrivingText } from './documentRender';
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

beforeEach(() => {
  vi.stubGlobal('Worker', FakeWorker);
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

it('a spare worker serves one document; a newer document ends the worker in use, and a new spare waits for the next', async () => {
  prepareSpareWorker();
  const [spare] = FakeWorker.made;
  expect(spare.asked).toEqual(['warm']);

  const older = view();
  const olderJob = renderDocument(older.body, large('Older'), older.scroller);
  expect(FakeWorker.made).toHaveLength(1);
  olderJob.cancel();
  await olderJob.done;
  expect(spare.terminated).toBe(true);

  // The spare is gone: the newer document, still arriving, starts a worker of its own.
  const text = large('Newer');
  const arriving: ArrivingText = { start: text.slice(0, 20_000), whole: Promise.resolve(text) };
  const newer = view();
  const newerJob = renderDocument(newer.body, arriving, newer.scroller);
  const own = FakeWorker.made[1];
  expect(own).toBeDefined();
  expect(await newerJob.done).toEqual({ kind: 'rendered' });
  expect(own.asked).toEqual(['start', 'whole']);
  expect(newer.body.querySelectorAll('h2')).toHaveLength(400);
  expect(older.body.textContent).not.toContain('Older 399');

  // A new spare follows, warmed and untouched by the documents before it;
  // the next document takes it.
  await vi.waitFor(() => expect(FakeWorker.made).toHaveLength(3));
  const next = FakeWorker.made[2];
  expect(next.asked).toEqual(['warm']);
  expect(next.terminated).toBe(false);
  const last = view();
  expect(await renderDocument(last.body, large('Last'), last.scroller).done).toEqual({ kind: 'rendered' });
  expect(FakeWorker.made).toHaveLength(3);
  expect(next.asked).toEqual(['warm', 'whole']);
  expect(last.body.querySelectorAll('h2')).toHaveLength(400);
});
