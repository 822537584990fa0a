// Typed wrappers over the native commands that several modules share.

import { invoke, invokeForArrivingBytes } from './bridge';
import { afterNextPaint, yieldToPage } from './yieldToPage';

// Decoding a large piece of a file at once held the page for a tenth of a
// second and more (10 MB); slice by slice, the page answers input in between.
// Slices of a megabyte still made tasks of 120 to 540 ms while an 8 MB line
// arrived (the decoder's own garbage came due in them); of 256 KB, under 100 ms.
const DECODE_SLICE = 1 << 18;

// How long the rest of a file waits for each of the two frames that show its
// start.
const OPENING_FRAME_MS = 500;

// A rest this short comes over the channel in well under a frame's time, so
// it is fetched at once rather than after the frames that show the start.
const SHORT_REST_BYTES = 512 * 1024;

/** Why a read that a newer one made unwanted ended early. */
export const READ_SUPERSEDED = 'the read was given up for a newer one';

export interface ReadOptions {
  /**
   * Called, before the rest is fetched, with the start of a large file's
   * text (its first 96 KB, decoded as the whole is), so that the caller can
   * show it first.
   */
  onStart?: (start: string) => void;
  /** Asked as the bytes arrive; once it answers false the read ends with READ_SUPERSEDED. */
  wanted?: () => boolean;
}

/**
 * Reads a file as UTF-8: a byte-order mark is dropped, invalid bytes become
 * U+FFFD. The bytes are decoded as they arrive, so the text is there soon
 * after its last byte, as parts in order (none longer than a decode slice).
 * The parts are kept apart: one string of tens of megabytes takes the page a
 * few hundred milliseconds just to allocate.
 */
export async function readTextParts(path: string, options: ReadOptions = {}): Promise<string[]> {
  const { onStart, wanted = () => true } = options;
  const bytes = await invokeForArrivingBytes('plugin:fs|read_text_file', { path });
  const superseded = () => {
    bytes.cancel();
    return READ_SUPERSEDED;
  };
  if (onStart && bytes.start) {
    if (!wanted()) throw superseded();
    // The start decoded on its own is the whole text's start: the decoder
    // holds back a character cut at its end.
    onStart(new TextDecoder('utf-8').decode(bytes.start, { stream: true }));
    // The caller's render runs first, then the frame that shows it, and one
    // more before the page reads a long rest: while the web view reads a
    // channel its frames come few and late. A frame on a busy machine may take
    // longer than afterNextPaint's usual wait; a hidden page paints none.
    await yieldToPage();
    if (bytes.size === null || bytes.size - bytes.start.byteLength > SHORT_REST_BYTES) {
      await afterNextPaint(OPENING_FRAME_MS);
      await afterNextPaint(OPENING_FRAME_MS);
    }
  }
  const decoder = new TextDecoder('utf-8');
  const parts: string[] = [];
  for (;;) {
    if (!wanted()) throw superseded();
    const chunk = await bytes.next();
    if (chunk === null) break;
    for (let at = 0; at < chunk.byteLength; at += DECODE_SLICE) {
      if (at > 0) {
        await yieldToPage();
        if (!wanted()) throw superseded();
      }
      parts.push(decoder.decode(chunk.subarray(at, at + DECODE_SLICE), { stream: true }));
    }
  }
  parts.push(decoder.decode());
  return parts;
}

/** Reads a file as one string; see readTextParts. */
export async function readTextFile(path: string, options: ReadOptions = {}): Promise<string> {
  return (await readTextParts(path, options)).join('');
}

export function setWindowTitle(title: string): Promise<void> {
  return invoke('plugin:window|set_title', { label: 'main', value: title });
}
