import { describe, expect, it, vi } from 'vitest';
import { invoke, listen } from './bridge';
import { FakeBridge } from './test/fakeBridge';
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
    bridge.on('plugin:fs|read_dir', () => new Uint8Array([0x23, 0x20, 0x61]).buffer);
    const fetched = vi.spyOn(globalThis, 'fetch');

    const answer = await invoke<ArrayBuffer>('plugin:fs|read_dir');
    expect([...new Uint8Array(answer)]).toEqual([0x23, 0x20, 0x61]);
    expect(fetched).toHaveBeenCalledWith('/__quillane/channel/c1', undefined);
    // A channel answers once.
    await expect(fetch('/__quillane/channel/c1').then((r) => r.status)).resolves.toBe(404);
  });

  it("hands over a large file's start from the reply itself", async () => {
    answer('{"ok":true,"start":"TWH/","size":300000,"stamp":"1:2:3:4.5"}');
    const start = await invoke<{ start: Uint8Array; size: number; stamp: string }>('plugin:fs|read_text_file');
    expect({ ...start, start: [...start.start] }).toEqual({
      start: [0x4d, 0x61, 0xff],
      size: 300000,
      stamp: '1:2:3:4.5',
    });
  });

  it('still takes the channel of an answer given up before its reply came, and rejects', async () => {
    const bridge = new FakeBridge().install();
    bridge.on('plugin:fs|read_dir', () => new ArrayBuffer(8));
    const gate = bridge.gate(() => true);
    const giveUp = new AbortController();
    const call = invoke('plugin:fs|read_dir', {}, { signal: giveUp.signal });
    await gate.reached;
    giveUp.abort();
    gate.release();
    await expect(call).rejects.toBe('plugin:fs|read_dir: the answer was given up');
    await vi.waitFor(() => expect(bridge.channelsFetched).toBe(1));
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
