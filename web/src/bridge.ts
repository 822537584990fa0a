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

/**
 * The first answer to a read of a large file: its start (carried in the reply
 * itself), its whole length, and the stamp of the version it comes from, with
 * which the rest is asked for in ranges.
 */
export interface FileStart {
  readonly start: Uint8Array;
  readonly size: number;
  readonly stamp: string;
}

export interface CallOptions {
  /** Gives up fetching a binary answer; the call then rejects. */
  signal?: AbortSignal;
}

// Plain promise chains rather than async functions: a call is the page's
// most frequent operation (a save pass sends one per tree node), and every
// await would add a turn of the microtask queue and a promise of its own.
function unwrap(cmd: string, reply: unknown, signal: AbortSignal | undefined): unknown {
  let envelope: unknown;
  try {
    envelope = typeof reply === 'string' ? JSON.parse(reply) : undefined;
  } catch {
    envelope = undefined;
  }
  if (envelope && typeof envelope === 'object' && 'ok' in envelope) {
    const { ok, value, error, channel, start, size, stamp } = envelope as {
      ok: unknown;
      value?: unknown;
      error?: unknown;
      channel?: unknown;
      start?: unknown;
      size?: unknown;
      stamp?: unknown;
    };
    if (ok === true && typeof channel === 'string') return fetchChannel(cmd, channel, signal);
    if (ok === true && typeof start === 'string' && typeof size === 'number' && typeof stamp === 'string') {
      return { start: fromBase64(start), size, stamp } satisfies FileStart;
    }
    if (ok === true) return value ?? null;
    throw typeof error === 'string' ? error : `${cmd} failed`;
  }
  throw `malformed reply to ${cmd}`;
}

function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Binary answers (file contents) do not travel in the reply itself: the reply
// names a one-time channel that the page fetches from its own origin. A
// channel answers once and is forgotten then, so even an answer given up
// before its reply came is fetched: its bytes would otherwise wait in the
// program until the page is loaded again.
async function fetchChannel(cmd: string, channel: string, signal: AbortSignal | undefined): Promise<ArrayBuffer> {
  const url = CHANNEL_PATH + encodeURIComponent(channel);
  if (signal?.aborted) {
    void fetch(url).then(
      (response) => response.body?.cancel(),
      () => undefined,
    );
    throw `${cmd}: the answer was given up`;
  }
  try {
    const response = await fetch(url, signal ? { signal } : undefined);
    if (!response.ok) throw new Error(`the answer could not be fetched (${response.status})`);
    return await response.arrayBuffer();
  } catch (error) {
    throw `${cmd}: ${signal?.aborted ? 'the answer was given up' : errorText(error)}`;
  }
}

const postFailed = (error: unknown): never => {
  throw errorText(error);
};

/**
 * Calls a native command. Resolves with its value: an ArrayBuffer for a
 * binary answer, a FileStart for the start of a large file.
 */
export function invoke<T = unknown>(cmd: string, args?: object, options: CallOptions = {}): Promise<T> {
  let reply: Promise<unknown>;
  try {
    reply = window.webkit!.messageHandlers![MESSAGE_HANDLER]!.postMessage(JSON.stringify({ cmd, args: args ?? {} }));
  } catch (error) {
    return Promise.reject(errorText(error));
  }
  return reply.then((answer) => unwrap(cmd, answer, options.signal), postFailed) as Promise<T>;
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
