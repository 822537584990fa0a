import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { marked } from 'marked';
import { convert, type Conversion } from './documentRender';
import { RENDER_LIMITS, convertInPieces } from './markdownChunks';
import type { ChunkMessage, ChunkRequest } from './markdownWorker';

// Stands in for the conversion worker: converts its part at once, then posts
// the messages later, the last part first, so that the parts' messages
// arrive out of document order.
class PartWorker {
  static started: PartWorker[] = [];
  onmessage: ((event: { data: ChunkMessage }) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  terminated = false;
  /** The pieces it converted, and whether it went on to the end. */
  pieces = 0;
  toTheEnd = false;

  constructor() {
    PartWorker.started.push(this);
  }

  postMessage({ text, ...options }: ChunkRequest): void {
    const messages: ChunkMessage[] = [];
    const outcome = convertInPieces(text, (piece, source) => messages.push({ piece, source }), options);
    messages.push('tooComplex' in outcome ? outcome : { finished: outcome });
    this.pieces = messages.length - 1;
    this.toTheEnd = 'toTheEnd' in outcome && outcome.toTheEnd;
    const delay = 20 - 5 * PartWorker.started.indexOf(this);
    messages.forEach((message, index) =>
      setTimeout(() => {
        if (!this.terminated) this.onmessage?.({ data: message });
      }, delay + index),
    );
  }

  terminate(): void {
    this.terminated = true;
  }
}

async function drain(conversion: Conversion): Promise<{ pieces: string[]; last: ChunkMessage | null }> {
  const pieces: string[] = [];
  for (;;) {
    const message = await conversion.next();
    if (message === null || !('piece' in message)) return { pieces, last: message };
    pieces.push(message.piece);
  }
}

// About 100 characters each: sections of a few hundred make pieces of 16 kB.
const section = (index: number) =>
  `# Part ${index}\n\nSome *text* with a [link](https://example.com/${index}).\n\n- a list\n- of two\n\n`;
const sections = (count: number) => Array.from({ length: count }, (_, index) => section(index)).join('');
// Raw HTML left open across the cut between the first two parts: the first
// part goes on to the end, and the later parts are dropped.
const openAcrossParts = `${sections(200)}<div class="note">\n\n${sections(400)}</div>\n\n${sections(200)}`;

describe('converting a document in parts side by side', () => {
  beforeEach(() => {
    PartWorker.started = [];
    vi.stubGlobal('Worker', PartWorker);
    vi.spyOn(navigator, 'hardwareConcurrency', 'get').mockReturnValue(8);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const never = new Promise<void>(() => {});

  it.each([
    ['headings to cut at', sections(800), [true, true, true], false],
    ['raw HTML open across a cut', openAcrossParts, [true, true, true], true],
    ['a reference definition, which keeps it whole', `${sections(800)}[x]: https://example.com\n\n[x]\n`, [true, false, false], false],
  ])("gives marked's output of the whole, in order, from three workers (%s)", async (_case, text, converting, toTheEnd) => {
    const { pieces, last } = await drain(convert({ text, firstSize: 0 }, never, { partCharacters: text.length / 3 }));
    expect(last).toMatchObject({ finished: {} });
    expect(pieces.join('')).toBe(marked(text));
    expect(PartWorker.started.map((worker) => worker.pieces > 0)).toEqual(converting);
    expect(PartWorker.started[0].toTheEnd).toBe(toTheEnd);
    expect(PartWorker.started.every((worker) => worker.terminated)).toBe(true);
  });

  it('holds the limit on elements for the parts together', async () => {
    const text = sections(800);
    const onePart = convertInPieces(text, () => {}, { to: text.length / 3 });
    if ('tooComplex' in onePart) throw new Error(onePart.tooComplex);
    const limits = { ...RENDER_LIMITS, elements: onePart.elements * 2 };
    const { last } = await drain(convert({ text, firstSize: 0 }, never, { partCharacters: text.length / 3, limits }));
    expect(last).toEqual({ tooComplex: `more than ${limits.elements} elements` });
  });

  it('ends every worker when the conversion is no longer wanted', async () => {
    let cancel!: () => void;
    const cancelled = new Promise<void>((resolve) => (cancel = resolve));
    const text = sections(800);
    const conversion = convert({ text, firstSize: 0 }, cancelled, { partCharacters: text.length / 3 });
    cancel();
    expect(await drain(conversion)).toEqual({ pieces: [], last: null });
    expect(PartWorker.started.map((worker) => worker.terminated)).toEqual([true, true, true]);
  });
});
