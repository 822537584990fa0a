import { describe, expect, it, vi } from 'vitest';
import { invoke, listen } from './bridge';
import { READ_SUPERSEDED, readTextFile } from './native';
import { FakeBridge, REPLY_START_BYTES } from './test/fakeBridge';
import { yieldToPage } from './yieldToPage';
import { PAGE_CLIENT } from './wireNames';

function answer(reply: unknown) {
  const postMessage = vi.fn(() => (reply instanceof Error ? Promise.reject(reply) : Promise.resolve(reply)));
  window.webkit = { messageHandlers: { quillane: { postMessage } } };
  return postMessage;
}

describe('invoke', () => {
  it('sends the command with its arguments, or an empty object', async () => {
    const postMessage = answer('{"ok":true,"value":null}');

    await invoke('get_pending_files');
    await invoke('plugin:fs|read_dir', { path: '/docs' });

    expect(postMessage.mock.calls).toEqual([
      ['{"cmd":"get_pending_files","args":{}}'],
      ['{"cmd":"plugin:fs|read_dir","args":{"path":"/docs"}}'],
    ]);
  });

  it.each([
    ['an envelope value', '{"ok":true,"value":{"a":[1,"x"]}}', { a: [1, 'x'] }],
    ['an envelope without value', '{"ok":true}', null],
  ])('resolves with %s', async (_, reply, value) => {
    answer(reply);
    await expect(invoke('cmd')).resolves.toEqual(value);
  });

  it.each([
    ['the error text of an envelope', '{"ok":false,"error":"forbidden path: /a/.git"}', 'forbidden path: /a/.git'],
    ['the message of a failed post', new Error('handler went away'), 'handler went away'],
    ['a text for a reply that is no envelope', '<html>', 'malformed reply to cmd'],
  ])('rejects with %s', async (_, reply, text) => {
    answer(reply);
    await expect(invoke('cmd')).rejects.toBe(text);
  });

  it('fetches a binary answer from the channel its reply names', async () => {
    const bridge = new FakeBridge().install();
    bridge.on('plugin:fs|read_text_file', () => new Uint8Array([0x23, 0x20, 0x61]).buffer);
    const fetched = vi.spyOn(globalThis, 'fetch');

    await expect(readTextFile('/docs/a.md')).resolves.toBe('# a');
    expect(fetched).toHaveBeenCalledWith('/__quillane/channel/c1');
    // A channel answers once.
    await expect(fetch('/__quillane/channel/c1').then((r) => r.status)).resolves.toBe(404);
  });

  it('rejects with a text when a channel cannot be fetched', async () => {
    answer('{"ok":true,"channel":"gone"}');
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(null, { status: 404 }));
    await expect(invoke('plugin:fs|read_text_file')).rejects.toBe(
      'plugin:fs|read_text_file: the answer could not be fetched (404)',
    );
  });

  it("answers the shell's own scripts in the page through the client it publishes", async () => {
    const postMessage = answer('{"ok":false,"error":"no dialog"}');

    await expect(window[PAGE_CLIENT]!.call('plugin:dialog|confirm', { message: 'Go?' })).rejects.toBe('no dialog');
    expect(postMessage).toHaveBeenCalledWith('{"cmd":"plugin:dialog|confirm","args":{"message":"Go?"}}');
  });

  it('rejects with a text when there is no bridge', async () => {
    const reason = await invoke('cmd').catch((error: unknown) => error);
    expect(typeof reason).toBe('string');
    expect(reason).not.toBe('');
  });
});

describe('listen', () => {
  it('delivers events until unlistened, then unregisters on both sides', async () => {
    const bridge = new FakeBridge().install();
    const handler = vi.fn();

    const unlisten = await listen<string>('file-opened', handler);
    bridge.emit('file-opened', '/docs/a.md');
    unlisten();
    unlisten();
    await vi.waitFor(() => expect(bridge.calls.map((call) => call.cmd)).toContain('plugin:event|unlisten'));
    bridge.emit('file-opened', '/docs/b.md');

    expect(handler.mock.calls).toEqual([[{ event: 'file-opened', id: 1, payload: '/docs/a.md' }]]);
    const callback = bridge.calls[0].args.callback as number;
    expect(bridge.calls).toEqual([
      { cmd: 'plugin:event|listen', args: { event: 'file-opened', webview: null, callback } },
      { cmd: 'plugin:event|unlisten', args: { event: 'file-opened', listener: 1 } },
    ]);
    // A delivery already on its way reaches no handler.
    bridge.deliverTo(callback, 'file-opened', '/docs/c.md');
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it('rejects with the error text and leaves no callback when listening is refused', async () => {
    const bridge = new FakeBridge().install();
    bridge.on('plugin:event|listen', () => {
      throw 'event.listen not allowed';
    });
    const handler = vi.fn();

    await expect(listen('file-opened', handler)).rejects.toBe('event.listen not allowed');
    bridge.deliverTo(bridge.calls[0].args.callback as number, 'file-opened', '/docs/a.md');
    expect(handler).not.toHaveBeenCalled();
  });
});

describe('readTextFile', () => {
  it.each([
    ['plain UTF-8', [0x23, 0x20, 0xc3, 0xa9], '# é'],
    ['a byte-order mark dropped', [0xef, 0xbb, 0xbf, 0x61], 'a'],
    ['invalid bytes replaced', [0x61, 0xff, 0x62], 'a\uFFFDb'],
  ])('decodes %s', async (_, bytes, text) => {
    const bridge = new FakeBridge().install();
    bridge.on('plugin:fs|read_text_file', () => new Uint8Array(bytes).buffer);

    await expect(readTextFile('/docs/a.md')).resolves.toBe(text);
    expect(bridge.calls[0].args).toEqual({ path: '/docs/a.md' });
  });

  it('decodes a file of several megabytes as one decoder would, whatever lies across a megabyte boundary', async () => {
    const megabyte = 1 << 20;
    const bytes = new Uint8Array(3 * megabyte + 5).fill(0x61);
    bytes.set([0xef, 0xbb, 0xbf], 0);
    bytes.set([0xe2, 0x82, 0xac], megabyte - 1);
    bytes.set([0xf0, 0x9f, 0x98, 0x80], 2 * megabyte - 2);
    bytes.set([0xc3, 0xff], 3 * megabyte - 1);
    new FakeBridge().install().on('plugin:fs|read_text_file', () => bytes.buffer);

    const text = await readTextFile('/docs/large.md');
    expect(text === new TextDecoder('utf-8').decode(bytes)).toBe(true);
    expect(text.includes('€') && text.includes('😀') && text.startsWith('a')).toBe(true);
  });

  it('hands over the start carried by the reply before it fetches the rest, cut inside a character', async () => {
    const bytes = new Uint8Array(3 * REPLY_START_BYTES).fill(0x62);
    bytes.set([0xef, 0xbb, 0xbf], 0);
    // A four-byte character across the end of the start, an invalid byte just before.
    bytes.set([0xff, 0xf0, 0x9f, 0x98, 0x80], REPLY_START_BYTES - 3);
    const bridge = new FakeBridge().install().on('plugin:fs|read_text_file', () => bytes.buffer);
    const starts: string[] = [];
    const fetchedAtStart: number[] = [];

    const whole = await readTextFile('/docs/large.md', {
      onStart: (start) => {
        starts.push(start);
        fetchedAtStart.push(bridge.channelsFetched);
      },
    });
    expect(fetchedAtStart).toEqual([0]);

    expect(whole === new TextDecoder('utf-8').decode(bytes)).toBe(true);
    expect(starts[0].endsWith('b\uFFFD')).toBe(true);
    expect(whole.startsWith(starts[0]) && whole.slice(starts[0].length).startsWith('😀b')).toBe(true);
  });

  it('fetches a short rest at once, and a long one only after the frames that show the start', async () => {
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
      await expect(readTextFile('/docs/short.md', { onStart: () => undefined })).resolves.toHaveLength(
        3 * REPLY_START_BYTES,
      );
      expect(frames).toHaveLength(0);

      const long = readTextFile('/docs/long.md', { onStart: () => undefined });
      await settle();
      expect(bridge.channelsFetched).toBe(1);
      for (let frame = 0; frame < 2; ++frame) {
        await vi.waitFor(() => expect(frames).toHaveLength(frame + 1));
        frames[frame](performance.now());
      }
      await expect(long).resolves.toHaveLength(REPLY_START_BYTES + 600 * 1024);
      expect(bridge.channelsFetched).toBe(2);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('gives a small file no start, and ends a read no longer wanted without its rest', async () => {
    const bridge = new FakeBridge().install().serveFiles({
      '/docs/small.md': '# small',
      '/docs/large.md': '#'.repeat(3 * REPLY_START_BYTES),
    });
    const onStart = vi.fn();
    await expect(readTextFile('/docs/small.md', { onStart })).resolves.toBe('# small');
    expect(onStart).not.toHaveBeenCalled();

    let wanted = true;
    const reading = readTextFile('/docs/large.md', { onStart: () => (wanted = false), wanted: () => wanted });
    await expect(reading).rejects.toBe(READ_SUPERSEDED);
    // Dropped, the channel is still taken, so that the program lets its bytes go.
    await vi.waitFor(() => expect(bridge.channelsFetched).toBe(2));
  });
});
