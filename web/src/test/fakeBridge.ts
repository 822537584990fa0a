// A stand-in for the native side of the bridge, installed where the page's
// bridge client looks for it. Messages are handled one at a time in arrival
// order, as the native services do, and answered with the same wire forms:
// an ArrayBuffer through a one-time channel that the page fetches, anything
// else as an envelope string. A file read answered with an ArrayBuffer (the
// whole file) is served as the fs service serves it: a large file's start in
// the reply, then the ranges the page asks for, each of the version (stamp)
// it names: an ArrayBuffer other than the one before is another version. Events reach the page as the shell sends them: through
// the client the page publishes under PAGE_CLIENT.

import { CHANNEL_PATH, MESSAGE_HANDLER, PAGE_CLIENT } from '../wireNames';

export type CommandHandler = (args: Record<string, unknown>) => unknown;

/** What the native side sends of a large file in its first reply. */
export const REPLY_START_BYTES = 96 * 1024;

const READ = 'plugin:fs|read_text_file';

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export interface Gate {
  /** Settles when the matching message has reached its turn and is held. */
  reached: Promise<void>;
  /** Lets the held message and every message behind it go on. */
  release(): void;
}

interface PendingGate {
  matches: (call: Call) => boolean;
  opened: Promise<void>;
  open: () => void;
  arrive: () => void;
}

export class FakeBridge {
  readonly calls: Call[] = [];
  private readonly handlers = new Map<string, CommandHandler>();
  private readonly gates: PendingGate[] = [];
  private readonly channels = new Map<string, ArrayBuffer>();
  private nextChannel = 1;
  private readonly stamps = new WeakMap<ArrayBuffer, string>();
  private readonly encoded = new Map<string, ArrayBuffer>();
  private nextListenerId = 1;
  private readonly listeners = new Map<number, { event: string; webview: string | null; callback: number }>();
  private turn: Promise<void> = Promise.resolve();
  private channelHold: Promise<void> | null = null;
  /** How many channels the page has fetched. */
  channelsFetched = 0;

  constructor() {
    this.on('plugin:event|listen', (args) => {
      const listener = this.nextListenerId++;
      const webview = typeof args.webview === 'string' ? args.webview : null;
      this.listeners.set(listener, { event: String(args.event), webview, callback: Number(args.callback) });
      return listener;
    });
    this.on('plugin:event|unlisten', (args) => {
      this.listeners.delete(Number(args.listener));
      return null;
    });
  }

  /** Answers `cmd` with the handler's result; a thrown text or Error becomes the error reply. */
  on(cmd: string, handler: CommandHandler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  /**
   * Answers file reads from `files` (path -> text), read at each call so that
   * a test may add files later; a missing path fails as the fs service does.
   */
  serveFiles(files: Record<string, string>): this {
    return this.on('plugin:fs|read_text_file', ({ path }) => {
      const text = files[String(path)];
      if (text === undefined) throw `No such file or directory: ${path}`;
      // The same text is the same version of the file.
      let buffer = this.encoded.get(text);
      if (!buffer) {
        const bytes = new TextEncoder().encode(text);
        buffer = new ArrayBuffer(bytes.length);
        new Uint8Array(buffer).set(bytes);
        this.encoded.set(text, buffer);
      }
      return buffer;
    });
  }

  /** Holds every channel fetch from now on until released; replies still go out. */
  holdChannels(): { release(): void } {
    let release!: () => void;
    const hold = new Promise<void>((resolve) => (release = resolve));
    this.channelHold = hold;
    return {
      release: () => {
        if (this.channelHold === hold) this.channelHold = null;
        release();
      },
    };
  }

  /** Holds the first message that matches, and everything behind it, until released. */
  gate(matches: (call: Call) => boolean): Gate {
    let open!: () => void;
    let arrive!: () => void;
    const opened = new Promise<void>((resolve) => (open = resolve));
    const reached = new Promise<void>((resolve) => (arrive = resolve));
    this.gates.push({ matches, opened, open, arrive });
    return { reached, release: open };
  }

  /**
   * Delivers an event to every listener of its name, as the native side does;
   * given a web view's label, only to the listeners about that web view or
   * about any.
   */
  emit(event: string, payload: unknown, webview?: string): void {
    for (const [id, listener] of this.listeners) {
      if (listener.event !== event) continue;
      if (webview !== undefined && listener.webview !== null && listener.webview !== webview) continue;
      this.deliverTo(listener.callback, event, payload, id);
    }
  }

  /**
   * Hands an event to a page callback directly, as a delivery already on its
   * way when the page let the callback go would.
   */
  deliverTo(callback: number, event: string, payload: unknown, listener = 0): void {
    window[PAGE_CLIENT]?.deliver(callback, { event, id: listener, payload });
  }

  /** How many subscriptions to `event` the native side holds right now. */
  listenerCount(event: string): number {
    return [...this.listeners.values()].filter((listener) => listener.event === event).length;
  }

  install(): this {
    window.webkit = {
      messageHandlers: { [MESSAGE_HANDLER]: { postMessage: (message: string) => this.receive(message) } },
    };
    const realFetch = globalThis.fetch;
    globalThis.fetch = (async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = String(input instanceof Request ? input.url : input);
      const at = url.indexOf(CHANNEL_PATH);
      if (at < 0) return realFetch(input, init);
      const token = decodeURIComponent(url.slice(at + CHANNEL_PATH.length));
      this.channelsFetched += 1;
      if (this.channelHold) await this.channelHold;
      const bytes = this.channels.get(token);
      this.channels.delete(token);
      // A plain stand-in: jsdom and Node's Response disagree on ArrayBuffer realms.
      return { ok: !!bytes, status: bytes ? 200 : 404, arrayBuffer: async () => bytes } as unknown as Response;
    }) as typeof fetch;
    return this;
  }

  /** Keeps binary answers until the page fetches them, once. */
  private stash(bytes: ArrayBuffer): string {
    const token = `c${this.nextChannel++}`;
    this.channels.set(token, bytes);
    return token;
  }

  private fileAnswer({ args }: Call, file: ArrayBuffer): string {
    let stamp = this.stamps.get(file);
    if (stamp === undefined) this.stamps.set(file, (stamp = `v${this.nextChannel++}`));
    if (args.from === undefined) {
      if (file.byteLength <= 2 * REPLY_START_BYTES) return JSON.stringify({ ok: true, channel: this.stash(file) });
      const start = Buffer.from(file, 0, REPLY_START_BYTES).toString('base64');
      return JSON.stringify({ ok: true, start, size: file.byteLength, stamp });
    }
    const [from, length] = [Number(args.from), Number(args.length)];
    if (args.stamp !== stamp) throw `cannot read ${args.path}: it changed while it was read; open it again`;
    if (from + length > file.byteLength) throw `cannot read ${args.path}: the range asked for lies outside the file`;
    return JSON.stringify({ ok: true, channel: this.stash(file.slice(from, from + length)) });
  }

  private receive(message: string): Promise<unknown> {
    const call = JSON.parse(message) as Call;
    const answer = this.turn.then(() => this.handle(call));
    this.turn = answer.then(
      () => undefined,
      () => undefined,
    );
    return answer;
  }

  private async handle(call: Call): Promise<unknown> {
    const gateIndex = this.gates.findIndex((gate) => gate.matches(call));
    if (gateIndex >= 0) {
      const [gate] = this.gates.splice(gateIndex, 1);
      gate.arrive();
      await gate.opened;
    }
    this.calls.push(call);
    const handler = this.handlers.get(call.cmd);
    if (!handler) return JSON.stringify({ ok: false, error: `unknown command ${call.cmd}` });
    try {
      const value = await handler(call.args);
      if (value instanceof ArrayBuffer && call.cmd === READ) return this.fileAnswer(call, value);
      if (value instanceof ArrayBuffer) return JSON.stringify({ ok: true, channel: this.stash(value) });
      return JSON.stringify({ ok: true, value: value ?? null });
    } catch (error) {
      return JSON.stringify({ ok: false, error: error instanceof Error ? error.message : String(error) });
    }
  }
}
