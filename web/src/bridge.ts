// The page's one client of the native bridge. Every failure reaches callers as
// a rejected promise whose reason is the error text itself (a string), the form
// the native services answer with.

import type { BridgeEvent } from './types';

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

interface NativeBridge {
  call(cmd: string, args?: object): Promise<unknown>;
  addCallback(callback: (event: never) => void): number;
  deliver(id: number, event: unknown): void;
  removeCallback(id: number): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quillane?: MessageHandler } };
    __QUILLANE_BRIDGE__?: NativeBridge;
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

// Large binary answers (file contents) do not travel in the reply itself: the
// reply names a one-time channel that the page fetches from its own origin.
export const CHANNEL_PATH = '/__quillane/channel/';

// Plain promise chains rather than async functions: a call is the page's
// most frequent operation (a save pass sends one per tree node), and every
// await would add a turn of the microtask queue and a promise of its own.
function unwrap(cmd: string, reply: unknown): unknown {
  let envelope: unknown;
  try {
    envelope = typeof reply === 'string' ? JSON.parse(reply) : undefined;
  } catch {
    envelope = undefined;
  }
  if (envelope && typeof envelope === 'object' && 'ok' in envelope) {
    const { ok, value, error, channel } = envelope as { ok: unknown; value?: unknown; error?: unknown; channel?: unknown };
    if (ok === true && typeof channel === 'string') return fetchChannel(cmd, channel);
    if (ok === true) return value ?? null;
    throw typeof error === 'string' ? error : `${cmd} failed`;
  }
  throw `malformed reply to ${cmd}`;
}

async function fetchChannel(cmd: string, channel: string): Promise<ArrayBuffer> {
  let response: Response;
  try {
    response = await fetch(CHANNEL_PATH + encodeURIComponent(channel));
  } catch (error) {
    throw `${cmd}: ${errorText(error)}`;
  }
  if (!response.ok) throw `${cmd}: the answer could not be fetched (${response.status})`;
  return response.arrayBuffer();
}

const postFailed = (error: unknown): never => {
  throw errorText(error);
};

export function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  let reply: Promise<unknown>;
  try {
    reply = window.webkit!.messageHandlers!.quillane!.postMessage(JSON.stringify({ cmd, args: args ?? {} }));
  } catch (error) {
    return Promise.reject(errorText(error));
  }
  return reply.then((answer) => unwrap(cmd, answer), postFailed) as Promise<T>;
}

function nativeBridge(): NativeBridge {
  const found = window.__QUILLANE_BRIDGE__;
  if (!found) throw 'the native event bridge is not available';
  return found;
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
  const bridge = nativeBridge();
  const callback = bridge.addCallback(handler as (event: never) => void);
  let listener: number;
  try {
    listener = await invoke<number>('plugin:event|listen', { event, webview: webview ?? null, callback });
  } catch (error) {
    bridge.removeCallback(callback);
    throw error;
  }
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    bridge.removeCallback(callback);
    invoke('plugin:event|unlisten', { event, listener }).catch((error) =>
      console.error(`❌ Error removing the ${event} listener:`, error),
    );
  };
}
