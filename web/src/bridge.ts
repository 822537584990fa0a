// The page's one client of the native bridge, and the one reader of its reply
// envelopes: the shell's own scripts in the page (alert, print, the window's
// move handle, link clicks) call through it too, under PAGE_CLIENT. Every
// failure reaches callers as a rejected promise whose reason is the error text
// itself (a string), the form the native services answer with.

import type { BridgeEvent } from './types';
import { CHANNEL_PATH, MESSAGE_HANDLER, PAGE_CLIENT } from './wireNames';

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

/**
 * What the page publishes under PAGE_CLIENT: the shell's scripts call native
 * through `call`, and the shell delivers every event by calling `deliver`
 * with the number `addCallback` handed out.
 */
export interface PageClient {
  call(cmd: string, args?: object): Promise<unknown>;
  addCallback(callback: (event: never) => void): number;
  removeCallback(id: number): void;
  deliver(id: number, event: unknown): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    [PAGE_CLIENT]?: PageClient;
  }
}

export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

// Plain promise chains rather than async functions: a call is the page's
// most frequent operation (a save pass sends one per tree node), and every
// await would add a turn of the microtask queue and a promise of its own.
function unwrap(cmd: string, reply: unknown, binary: BinaryForm): unknown {
  let envelope: unknown;
  try {
    envelope = typeof reply === 'string' ? JSON.parse(reply) : undefined;
  } catch {
    envelope = undefined;
  }
  if (envelope && typeof envelope === 'object' && 'ok' in envelope) {
    const { ok, value, error, channel, start, size } = envelope as {
      ok: unknown;
      value?: unknown;
      error?: unknown;
      channel?: unknown;
      start?: unknown;
      size?: unknown;
    };
    if (ok === true && typeof channel === 'string') {
      if (binary === 'whole') return fetchChannel(cmd, channel).then((response) => response.arrayBuffer());
      if (typeof start !== 'string') return arrivingFrom(cmd, channel, null, null);
      return arrivingFrom(cmd, channel, fromBase64(start), typeof size === 'number' ? size : null);
    }
    if (ok === true) return value ?? null;
    throw typeof error === 'string' ? error : `${cmd} failed`;
  }
  throw `malformed reply to ${cmd}`;
}

/**
 * A binary answer as it arrives. The reply of a large one carries its first
 * bytes (`start`); the rest waits in its channel until `next` is first
 * called, because while the page reads a channel the web view's frames come
 * few and late.
 */
export interface ArrivingBytes {
  /** The answer's first bytes when the reply carried them, else null. */
  readonly start: Uint8Array | null;
  /** The whole answer's length when the reply carried its start, else null. */
  readonly size: number | null;
  /**
   * The whole answer from its first byte on, in order as it arrives, then
   * null at the end; rejects with an error text when the transfer fails.
   */
  next(): Promise<Uint8Array | null>;
  /** Drops the answer, and whatever of it has not arrived yet. */
  cancel(): void;
}

type BinaryForm = 'whole' | 'arriving';

function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Large binary answers (file contents) do not travel in the reply itself: the
// reply names a one-time channel that the page fetches from its own origin.
async function fetchChannel(cmd: string, channel: string): Promise<Response> {
  let response: Response;
  try {
    response = await fetch(CHANNEL_PATH + encodeURIComponent(channel));
  } catch (error) {
    throw `${cmd}: ${errorText(error)}`;
  }
  if (!response.ok) throw `${cmd}: the answer could not be fetched (${response.status})`;
  return response;
}

function arrivingFrom(cmd: string, channel: string, start: Uint8Array | null, size: number | null): ArrivingBytes {
  // A channel answers once and is forgotten then, so even a dropped answer
  // is fetched: its bytes would otherwise wait in the program until the page
  // is loaded again.
  let chunks: Promise<ArrivingBytes['next']> | null = null;
  let reader: ReadableStreamDefaultReader<Uint8Array> | null = null;
  let cancelled = false;
  const stop = () => void reader?.cancel().catch(() => undefined);
  const open = () =>
    (chunks ??= fetchChannel(cmd, channel).then((response) => {
      if (!response.body) {
        // A response without a body stream hands its bytes over in one piece.
        const whole = response.arrayBuffer().then((bytes) => new Uint8Array(bytes));
        let given = false;
        return () => (given ? Promise.resolve(null) : ((given = true), whole));
      }
      const stream = response.body.getReader();
      reader = stream;
      if (cancelled) stop();
      return () =>
        stream.read().then(
          ({ done, value }) => (done || cancelled ? null : value),
          (error: unknown) => {
            throw `${cmd}: ${errorText(error)}`;
          },
        );
    }));
  return {
    start,
    size,
    next: () => open().then((next) => next()),
    cancel: () => {
      if (cancelled) return;
      cancelled = true;
      if (reader) stop();
      else void open().catch(() => undefined);
    },
  };
}

const postFailed = (error: unknown): never => {
  throw errorText(error);
};

function send(cmd: string, args: object | undefined, binary: BinaryForm): Promise<unknown> {
  let reply: Promise<unknown>;
  try {
    reply = window.webkit!.messageHandlers![MESSAGE_HANDLER]!.postMessage(JSON.stringify({ cmd, args: args ?? {} }));
  } catch (error) {
    return Promise.reject(errorText(error));
  }
  return reply.then((answer) => unwrap(cmd, answer, binary), postFailed);
}

export function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  return send(cmd, args, 'whole') as Promise<T>;
}

/**
 * Calls a command that answers bytes, and hands them over as they arrive
 * rather than once all are there: the start of a large file is in the page
 * long before its end.
 */
export function invokeForArrivingBytes(cmd: string, args?: object): Promise<ArrivingBytes> {
  return send(cmd, args, 'arriving').then((value) => {
    if (value && typeof (value as ArrivingBytes).next === 'function') return value as ArrivingBytes;
    throw `${cmd} answered no bytes`;
  });
}

// Events arrive as scripts the shell runs in the page, each calling `deliver`
// with the callback its listener was registered for.
const callbacks = new Map<number, (event: unknown) => void>();
let nextCallback = 1;

function addCallback(callback: (event: never) => void): number {
  const id = nextCallback++;
  callbacks.set(id, callback as (event: unknown) => void);
  return id;
}

function removeCallback(id: number): void {
  callbacks.delete(id);
}

/**
 * Subscribes to a native event: about the web view with the label `webview`,
 * or about any when none is given. The returned function ends the
 * subscription; calling it again does nothing.
 */
export async function listen<T>(
  event: string,
  handler: (event: BridgeEvent<T>) => void,
  webview?: string,
): Promise<() => void> {
  const callback = addCallback(handler as (event: never) => void);
  let listener: number;
  try {
    listener = await invoke<number>('plugin:event|listen', { event, webview: webview ?? null, callback });
  } catch (error) {
    removeCallback(callback);
    throw error;
  }
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    removeCallback(callback);
    invoke('plugin:event|unlisten', { event, listener }).catch((error) =>
      console.error(`❌ Error removing the ${event} listener:`, error),
    );
  };
}

// Published as soon as the page's script loads, before any of its code can
// call. Configurable, so that a client loaded anew (as the tests' fresh module
// registries do) takes the place of the one before it.
Object.defineProperty(window, PAGE_CLIENT, {
  value: Object.freeze<PageClient>({
    call: invoke,
    addCallback,
    removeCallback,
    deliver: (id, event) => callbacks.get(id)?.(event),
  }),
  configurable: true,
});
