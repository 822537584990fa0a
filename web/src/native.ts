// Typed wrappers over the native commands that several modules share.

import { invoke } from './bridge';

/** Reads a file as UTF-8: a byte-order mark is dropped, invalid bytes become U+FFFD. */
export async function readTextFile(path: string): Promise<string> {
  const bytes = await invoke<ArrayBuffer>('plugin:fs|read_text_file', { path });
  return new TextDecoder('utf-8').decode(bytes);
}

export function setWindowTitle(title: string): Promise<void> {
  return invoke('plugin:window|set_title', { label: 'main', value: title });
}
