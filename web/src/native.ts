// Typed wrappers over the native commands that several modules share.

import { invoke } from './bridge';
import { yieldToPage } from './yieldToPage';

// Decoding a large file at once held the page for a tenth of a second and
// more (10 MB); slice by slice, the page answers input in between.
const DECODE_SLICE = 1 << 20;

/** Reads a file as UTF-8: a byte-order mark is dropped, invalid bytes become U+FFFD. */
export async function readTextFile(path: string): Promise<string> {
  const bytes = await invoke<ArrayBuffer>('plugin:fs|read_text_file', { path });
  const decoder = new TextDecoder('utf-8');
  if (bytes.byteLength <= DECODE_SLICE) return decoder.decode(bytes);
  let text = '';
  for (let at = 0; at < bytes.byteLength; at += DECODE_SLICE) {
    if (at > 0) await yieldToPage();
    text += decoder.decode(new Uint8Array(bytes, at, Math.min(DECODE_SLICE, bytes.byteLength - at)), { stream: true });
  }
  return text + decoder.decode();
}

export function setWindowTitle(title: string): Promise<void> {
  return invoke('plugin:window|set_title', { label: 'main', value: title });
}
