// The page's one client of the native bridge. Every failure reaches callers as
// a rejected promise whose reason is the error text itself (a string), the form
// the native services answer with.

import type { BridgeEvent } from './types';

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

interface Internals {
  transformCallback(callback: (event: never) => void): number;
  runCallback(id: number, event: unknown): void;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quillane?: MessageHandler } };
    __QUILLANE_INTERNALS__?: Internals;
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

async function unwrap(cmd: string, reply: unknown): Promise<unknown> {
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

export async function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  let reply: unknown;
  try {
    reply = await window.webkit!.messageHandlers!.quillane!.postMessage(JSON.stringify({ cmd, args: args ?? {} }));
  } catch (error) {
    throw errorText(error);
  }
  return (await unwrap(cmd, reply)) as T;
}

function internals(): Internals {
  const found = window.__QUILLANE_INTERNALS__;
  if (!found) throw 'the native event bridge is not available';
  return found;
}

/**
 * Subscribes to a native event. The returned function ends the subscription;
 * calling it again does nothing.
 */
export async function listen<T>(event: string, handler: (event: BridgeEvent<T>) => void): Promise<() => void> {
  const bridge = internals();
  const callbackId = bridge.transformCallback(handler as (event: never) => void);
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', { event, target: { kind: 'Any' }, handler: callbackId });
  } catch (error) {
    bridge.unregisterCallback(callbackId);
    throw error;
  }
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    bridge.unregisterCallback(callbackId);
    invoke('plugin:event|unlisten', { event, eventId }).catch((error) =>
      console.error(`❌ Error removing the ${event} listener:`, error),
    );
  };
}
