// Typed wrappers over the native commands that several modules share.

import { type FileStart, invoke } from './bridge';
import { afterNextPaint, yieldToPage } from './yieldToPage';

const READ = 'plugin:fs|read_text_file';

// Decoding a large piece of a file at once held the page for a tenth of a
// second and more (10 MB); slice by slice, the page answers input in between.
// Slices of a megabyte still made tasks of 120 to 540 ms while an 8 MB line
// arrived (the decoder's own garbage came due in them); of 256 KB, under 100 ms.
const DECODE_SLICE = 1 << 18;

// A large file's rest comes in ranges of this many bytes, each over its own
// channel, the next asked for once the one before is decoded. The web view
// gathers what a channel brings into pieces of tens of megabytes while the
// page is busy, and held the page for 100 to 800 ms as it did (a 67 MB file
// over one channel). Taken one by one, ranges of 1 MB came at 10 to 18 MB/s
// with no task over 51 ms; of 2 MB, 9 to 14 MB/s and 87 ms; of 4 MB, 8 to
// 15 MB/s and 170 ms. Asking for the next range while one is decoded made
// both slower: the web view takes a channel's bytes on the page's thread.
const RANGE_BYTES = 1 << 20;

// How often a range on its way asks whether it is still wanted.
const WANTED_CHECK_MS = 50;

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

function isFileStart(answer: unknown): answer is FileStart {
  return typeof (answer as FileStart | null)?.stamp === 'string';
}

/**
 * Reads a file as UTF-8: a byte-order mark is dropped, invalid bytes become
 * U+FFFD. The bytes are decoded as they arrive, so the text is there soon
 * after its last byte, as parts in order (none longer than a decode slice).
 * The parts are kept apart: one string of tens of megabytes takes the page a
 * few hundred milliseconds just to allocate. A file that changes while its
 * ranges are read fails the read rather than be put together from two
 * versions.
 */
export async function readTextParts(path: string, options: ReadOptions = {}): Promise<string[]> {
  const { onStart, wanted = () => true } = options;
  const first = await invoke<ArrayBuffer | FileStart>(READ, { path });
  const decoder = new TextDecoder('utf-8');
  const parts: string[] = [];
  const decode = async (bytes: Uint8Array) => {
    for (let at = 0; at < bytes.byteLength; at += DECODE_SLICE) {
      if (at > 0) await yieldToPage();
      if (!wanted()) throw READ_SUPERSEDED;
      parts.push(decoder.decode(bytes.subarray(at, at + DECODE_SLICE), { stream: true }));
    }
  };
  if (!isFileStart(first)) {
    if (typeof first?.byteLength !== 'number') throw `${READ} answered no bytes`;
    await decode(new Uint8Array(first));
    parts.push(decoder.decode());
    return parts;
  }

  const { start, size, stamp } = first;
  if (!wanted()) throw READ_SUPERSEDED;
  // The decoder holds back a character cut at the start's end.
  parts.push(decoder.decode(start, { stream: true }));
  if (onStart) {
    onStart(parts[0]);
    // The caller's render runs first, then the frame that shows it, and one
    // more before the page reads a long rest: while the web view reads a
    // channel its frames come few and late. A frame on a busy machine may take
    // longer than afterNextPaint's usual wait; a hidden page paints none.
    await yieldToPage();
    if (size - start.byteLength > SHORT_REST_BYTES) {
      await afterNextPaint(OPENING_FRAME_MS);
      await afterNextPaint(OPENING_FRAME_MS);
    }
  }
  for (let from = start.byteLength; from < size; from += RANGE_BYTES) {
    if (!wanted()) throw READ_SUPERSEDED;
    await decode(await readRange(path, { from, length: Math.min(RANGE_BYTES, size - from), stamp }, wanted));
  }
  parts.push(decoder.decode());
  return parts;
}

// Nothing tells a read that it is no longer wanted but its asking, so a range
// on its way asks now and then, and is given up once not: the read ends at
// once, and the range's channel is let go whenever its reply comes.
async function readRange(
  path: string,
  range: { from: number; length: number; stamp: string },
  wanted: () => boolean,
): Promise<Uint8Array> {
  const giveUp = new AbortController();
  const answer = invoke<ArrayBuffer>(READ, { path, ...range }, { signal: giveUp.signal });
  let check: ReturnType<typeof setInterval> | undefined;
  const unwanted = new Promise<never>((_, reject) => {
    check = setInterval(() => {
      if (wanted()) return;
      giveUp.abort();
      reject(READ_SUPERSEDED);
    }, WANTED_CHECK_MS);
  });
  try {
    return new Uint8Array(await Promise.race([answer, unwanted]));
  } catch (error) {
    answer.catch(() => undefined);
    throw wanted() ? error : READ_SUPERSEDED;
  } finally {
    clearInterval(check);
  }
}

export function setWindowTitle(title: string): Promise<void> {
  return invoke('plugin:window|set_title', { label: 'main', value: title });
}
