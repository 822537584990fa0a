import { describe, expect, it, vi } from 'vitest';
import { READ_SUPERSEDED, readTextParts } from './native';
import { FakeBridge, REPLY_START_BYTES } from './test/fakeBridge';
import { yieldToPage } from './yieldToPage';

const READ = 'plugin:fs|read_text_file';
// As the page asks for a large file's rest.
const RANGE_BYTES = 1 << 20;

const text = async (path: string, options?: Parameters<typeof readTextParts>[1]) =>
  (await readTextParts(path, options)).join('');

describe('readTextParts', () => {
  it.each([
    ['plain UTF-8', [0x23, 0x20, 0xc3, 0xa9], '# é'],
    ['a byte-order mark dropped', [0xef, 0xbb, 0xbf, 0x61], 'a'],
    ['invalid bytes replaced', [0x61, 0xff, 0x62], 'a\uFFFDb'],
  ])('decodes %s', async (_, bytes, decoded) => {
    const bridge = new FakeBridge().install();
    bridge.on(READ, () => new Uint8Array(bytes).buffer);

    await expect(text('/docs/a.md')).resolves.toBe(decoded);
    expect(bridge.calls.map((call) => call.args)).toEqual([{ path: '/docs/a.md' }]);
  });

  it('reads a large file as its start, then ranges of its version in order, as one decoder would', async () => {
    const size = REPLY_START_BYTES + RANGE_BYTES + 300_000;
    const bytes = new Uint8Array(size).fill(0x61);
    bytes.set([0xef, 0xbb, 0xbf], 0);
    // Characters cut by the end of the start, by a decode slice and by the
    // end of the first range, an invalid byte just before the last.
    bytes.set([0xff, 0xf0, 0x9f, 0x98, 0x80], REPLY_START_BYTES - 3);
    bytes.set([0xe2, 0x82, 0xac], REPLY_START_BYTES + (1 << 18) - 1);
    bytes.set([0xf0, 0x9f, 0x98, 0x80], REPLY_START_BYTES + RANGE_BYTES - 2);
    const bridge = new FakeBridge().install().on(READ, () => bytes.buffer);
    const starts: string[] = [];
    const askedAtStart: number[] = [];

    const parts = await readTextParts('/docs/large.md', {
      onStart: (start) => {
        starts.push(start);
        askedAtStart.push(bridge.calls.length);
      },
    });

    const whole = parts.join('');
    expect(whole === new TextDecoder('utf-8').decode(bytes)).toBe(true);
    expect(whole.split('😀').length).toBe(3);
    expect(whole.includes('€')).toBe(true);
    expect(parts.every((part) => part.length <= 1 << 18)).toBe(true);
    // The start is shown before anything else is asked for, and is the first part.
    expect(askedAtStart).toEqual([1]);
    expect(starts[0] === parts[0] && starts[0].endsWith('a\uFFFD')).toBe(true);
    const stamp = bridge.calls[1].args.stamp;
    expect(typeof stamp).toBe('string');
    expect(bridge.calls.map((call) => call.args)).toEqual([
      { path: '/docs/large.md' },
      { path: '/docs/large.md', from: REPLY_START_BYTES, length: RANGE_BYTES, stamp },
      { path: '/docs/large.md', from: REPLY_START_BYTES + RANGE_BYTES, length: 300_000, stamp },
    ]);
  });

  it('fails rather than stitch a file that changed between its ranges', async () => {
    const before = new Uint8Array(3 * REPLY_START_BYTES).fill(0x61);
    const after = new Uint8Array(3 * REPLY_START_BYTES).fill(0x62);
    new FakeBridge().install().on(READ, ({ from }) => (from === undefined ? before : after).buffer);

    await expect(text('/docs/large.md')).rejects.toBe(
      'cannot read /docs/large.md: it changed while it was read; open it again',
    );
  });

  it('asks for a short rest at once, and a long one only after the frames that show the start', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    const bridge = new FakeBridge().install().serveFiles({
      '/docs/short.md': 'a'.repeat(3 * REPLY_START_BYTES),
      '/docs/long.md': 'b'.repeat(REPLY_START_BYTES + 600 * 1024),
    });
    const settle = async () => {
      for (let turn = 0; turn < 5; ++turn) await yieldToPage();
    };
    try {
      await expect(text('/docs/short.md', { onStart: () => undefined })).resolves.toHaveLength(3 * REPLY_START_BYTES);
      expect(frames).toHaveLength(0);
      expect(bridge.channelsFetched).toBe(1);

      const long = text('/docs/long.md', { onStart: () => undefined });
      await settle();
      expect(bridge.calls).toHaveLength(3);
      for (let frame = 0; frame < 2; ++frame) {
        await vi.waitFor(() => expect(frames).toHaveLength(frame + 1));
        frames[frame](performance.now());
      }
      await expect(long).resolves.toHaveLength(REPLY_START_BYTES + 600 * 1024);
      expect(bridge.calls).toHaveLength(4);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('gives a small file no start, and asks for no further range once the read is no longer wanted', async () => {
    const bridge = new FakeBridge().install().serveFiles({
      '/docs/small.md': '# small',
      '/docs/large.md': '#'.repeat(REPLY_START_BYTES + 2 * RANGE_BYTES),
    });
    const onStart = vi.fn();
    await expect(text('/docs/small.md', { onStart })).resolves.toBe('# small');
    expect(onStart).not.toHaveBeenCalled();

    let wanted = true;
    await expect(text('/docs/large.md', { onStart: () => (wanted = false), wanted: () => wanted })).rejects.toBe(
      READ_SUPERSEDED,
    );
    // Unwanted between two ranges: after the first came.
    const reading = text('/docs/large.md', { wanted: () => bridge.calls.length < 4 });
    await expect(reading).rejects.toBe(READ_SUPERSEDED);
    expect(bridge.calls.map((call) => call.args.from)).toEqual([undefined, undefined, undefined, REPLY_START_BYTES]);
  });

  it('gives up a range on its way once the read is no longer wanted, and still lets its channel go', async () => {
    const bridge = new FakeBridge().install().serveFiles({ '/docs/large.md': '#'.repeat(3 * REPLY_START_BYTES) });
    const range = bridge.gate((call) => call.args.from !== undefined);
    let wanted = true;
    const reading = text('/docs/large.md', { wanted: () => wanted });
    await range.reached;
    wanted = false;
    // Given up while the program still reads the range.
    await expect(reading).rejects.toBe(READ_SUPERSEDED);
    range.release();
    await vi.waitFor(() => expect(bridge.channelsFetched).toBe(1));
  });
});
