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

function isArrayBuffer(value: unknown): value is ArrayBuffer {
  // The reply may come from another realm than this script's ArrayBuffer.
  return value instanceof ArrayBuffer || Object.prototype.toString.call(value) === '[object ArrayBuffer]';
}

function unwrap(cmd: string, reply: unknown): unknown {
  if (isArrayBuffer(reply)) return reply;
  let envelope: unknown;
  try {
    envelope = typeof reply === 'string' ? JSON.parse(reply) : undefined;
  } catch {
    envelope = undefined;
  }
  if (envelope && typeof envelope === 'object' && 'ok' in envelope) {
    const { ok, value, error } = envelope as { ok: unknown; value?: unknown; error?: unknown };
    if (ok === true) return value ?? null;
    throw typeof error === 'string' ? error : `${cmd} failed`;
  }
  throw `malformed reply to ${cmd}`;
}

export async function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  let reply: unknown;
  try {
    reply = await window.webkit!.messageHandlers!.quillane!.postMessage(JSON.stringify({ cmd, args: args ?? {} }));
  } catch (error) {
    throw errorText(error);
  }
  return unwrap(cmd, reply) as T;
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
