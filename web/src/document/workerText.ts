// A document's text goes to the conversion worker as UTF-8 bytes: posting a
// 10 MB string copied it on the page's main thread for some 100 ms, while
// buffers are handed over without a copy. The worker decodes them back to the
// very same text, so that the positions it reports match the page's.

import { yieldToPage } from '../yieldToPage';
import type { DocumentText } from './documentText';

// Characters encoded per task; a slice of this size takes a few milliseconds.
const ENCODE_SLICE = 1 << 20;

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

/**
 * The text as UTF-8, in parts cut between characters, a task each (a long
 * text's own parts may cut a character in two: the slices are taken across
 * them). A lone surrogate becomes U+FFFD, one code unit for one, so positions
 * still match.
 * Answers null once `wanted` answers false.
 */
export async function encodeForWorker(
  text: DocumentText,
  wanted: () => boolean = () => true,
  slice = ENCODE_SLICE,
): Promise<Uint8Array[] | null> {
  const encoder = new TextEncoder();
  const parts: Uint8Array[] = [];
  for (let at = 0; at < text.length;) {
    if (at > 0) {
      await yieldToPage();
      if (!wanted()) return null;
    }
    let end = Math.min(text.length, at + slice);
    // A surrogate pair cut in two would come back as two U+FFFD.
    if (end < text.length && isHighSurrogate(text.charCodeAt(end - 1))) ++end;
    parts.push(encoder.encode(text.slice(at, end)));
    at = end;
  }
  return parts;
}

/** The text of `parts` as encodeForWorker cut it. */
export function decodeInWorker(parts: readonly Uint8Array[]): string {
  // A leading U+FEFF belongs to the text: the file's own byte-order mark was
  // dropped when it was read.
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
  return parts.map((part) => decoder.decode(part, { stream: true })).join('') + decoder.decode();
}
