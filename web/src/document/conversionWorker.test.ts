import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { ArrivingText } from './documentRender';
import { convertPart } from './markdownChunks';
import { marked } from 'marked';
import type { ChunkMessage, ChunkRequest, WorkerMessage } from './markdownWorker';
import { decodeInWorker } from './workerText';

// Stands in for the conversion worker: records what it is asked and answers
// the whole text, or the half asked for, as the worker does, a task later.
class FakeWorker {
  static made: FakeWorker[] = [];
  /** Workers asked for a second half fail as one that could not load. */
  static secondHalvesFail = false;
  readonly asked: string[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<WorkerMessage>) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;

  constructor() {
    FakeWorker.made.push(this);
  }

  addEventListener() {}
  removeEventListener() {}

  postMessage(request: ChunkRequest) {
    if ('opening' in request) {
      this.asked.push('opening');
      const opening = marked.parse(request.opening, { async: false });
      setTimeout(() => this.onmessage?.({ data: { opening } } as MessageEvent<WorkerMessage>));
      return;
    }
    this.asked.push(
      'warm' in request
        ? request.warm === 'start'
          ? 'warm'
          : request.warm
        : 'start' in request
          ? 'start'
          : request.half
            ? Object.keys(request.half)[0]
            : 'whole',
    );
    if (!('parts' in request)) return;
    if (FakeWorker.secondHalvesFail && request.half && 'from' in request.half) {
      setTimeout(() => this.onerror?.(new Event('error')));
      return;
    }
    const text = decodeInWorker(request.parts);
    setTimeout(() => {
      const send = (data: ChunkMessage) => {
        if (!this.terminated) this.onmessage?.({ data } as MessageEvent<WorkerMessage>);
      };
      const converted = convertPart(
        text,
        (piece, source) => send({ piece, source }),
        { firstSize: request.firstSize },
        null,
        request.half,
      );
      send('tooComplex' in converted ? converted : { finished: true, ...converted });
    });
  }

  terminate() {
    this.terminated = true;
  }
}

// Each test starts with no spare worker: the modules holding it are loaded afresh.
let prepareSpareWorker: typeof import('./conversionWorker').prepareSpareWorker;
let takeWorker: typeof import('./conversionWorker').takeWorker;
let returnWorker: typeof import('./conversionWorker').returnWorker;
let renderDocument: typeof import('./documentRender').renderDocument;
beforeEach(async () => {
  vi.stubGlobal('Worker', FakeWorker);
  FakeWorker.made = [];
  FakeWorker.secondHalvesFail = false;
  vi.resetModules();
  ({ prepareSpareWorker, takeWorker, returnWorker } = await import('./conversionWorker'));
  ({ renderDocument } = await import('./documentRender'));
});
afterEach(() => {
  vi.unstubAllGlobals();
});

const large = (title: string) =>
  `# ${title}\n\n` + Array.from({ length: 400 }, (_, i) => `## ${title} ${i}\n\n${'word '.repeat(40)}\n`).join('\n');

function view() {
  const scroller = document.createElement('div');
  const body = document.createElement('div');
  scroller.append(body);
  document.body.append(scroller);
  return { body, scroller };
}

const headings = (body: HTMLElement) => Array.from(body.querySelectorAll('h2'), (h) => h.textContent);
const headingsOf = (title: string) => Array.from({ length: 400 }, (_, i) => `${title} ${i}`);

// A document long enough to be converted in halves takes a few seconds here
// under load; the limit leaves room for four times that.
const CONVERTING = 30_000;

it(
  'two spares convert a long document in halves; a document given up ends them, one converted to the end hands them to the next',
  async () => {
    prepareSpareWorker();
    expect(FakeWorker.made.map((worker) => worker.asked)).toEqual([['warm'], ['warm']]);

    // Given up before its opening is painted, a document has taken one worker.
    const older = view();
    const olderJob = renderDocument(older.body, large('Older'), older.scroller);
    olderJob.cancel();
    await olderJob.done;
    expect(FakeWorker.made.map((worker) => worker.terminated)).toEqual([true, false]);

    // A new spare follows the worker that was ended, warmed and untouched by
    // the document before it (the spare left paused its warming while the
    // opening was under way, and went on once it ended); the newer document,
    // still arriving, takes both spares: one converts its start ahead and
    // then the first half, the other the second half, whose pieces come after
    // the first's.
    await vi.waitFor(() => expect(FakeWorker.made).toHaveLength(3));
    const spares = FakeWorker.made.slice(1);
    expect(spares.map((worker) => worker.asked)).toEqual([['warm', 'pause', 'resume'], ['warm']]);
    const text = large('Newer');
    const arriving: ArrivingText = { start: text.slice(0, 20_000), whole: Promise.resolve(text) };
    const newer = view();
    expect(await renderDocument(newer.body, arriving, newer.scroller).done).toEqual({ kind: 'rendered' });
    expect(spares.map((worker) => worker.asked).sort()).toEqual([
      ['warm', 'pause', 'resume', 'from'],
      ['warm', 'pause', 'resume', 'opening', 'start', 'until'],
    ]);
    expect(headings(newer.body)).toEqual(headingsOf('Newer'));
    expect(older.body.textContent).not.toContain('Older 399');

    // Their document converted, the workers stay and take the next one.
    const last = view();
    expect(await renderDocument(last.body, large('Last'), last.scroller).done).toEqual({ kind: 'rendered' });
    expect(FakeWorker.made).toHaveLength(3);
    expect(spares.map((worker) => worker.terminated)).toEqual([false, false]);
    expect(spares.map((worker) => worker.asked.length).sort()).toEqual([5, 8]);
    expect(headings(last.body)).toEqual(headingsOf('Last'));
  },
  CONVERTING,
);

it('a worker coming back from its document takes the place of a spare that has only warmed up', () => {
  const warm = takeWorker() as unknown as FakeWorker;
  prepareSpareWorker();
  const fresh = FakeWorker.made.slice(1);
  expect(fresh).toHaveLength(2);
  returnWorker(warm as unknown as Worker);
  expect(fresh.filter((worker) => worker.terminated)).toHaveLength(1);
  expect(warm.terminated).toBe(false);
  expect(takeWorker()).toBe(warm);
  // Two spares that have converted documents stay; a third is ended.
  const other = fresh.find((worker) => !worker.terminated)!;
  returnWorker(takeWorker()!);
  returnWorker(warm as unknown as Worker);
  returnWorker(new FakeWorker() as unknown as Worker);
  expect(FakeWorker.made.at(-1)!.terminated).toBe(true);
  expect([takeWorker(), takeWorker()]).toEqual(expect.arrayContaining([warm, other]));
});

it(
  'the page converts the second half itself when the worker for it cannot load',
  async () => {
    prepareSpareWorker();
    FakeWorker.secondHalvesFail = true;
    const shown = view();
    expect(await renderDocument(shown.body, large('Alone'), shown.scroller).done).toEqual({ kind: 'rendered' });
    expect(headings(shown.body)).toEqual(headingsOf('Alone'));
    const failed = FakeWorker.made.find((worker) => worker.asked.includes('from'))!;
    expect(failed.terminated).toBe(true);
  },
  CONVERTING,
);
