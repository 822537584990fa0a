import { describe, expect, it } from 'vitest';
import { TextParts } from './documentText';
import { decodeInWorker, encodeForWorker } from './workerText';

describe('the text handed to the conversion worker', () => {
  // Slices of four characters, so that each case puts its point of interest
  // on a cut.
  const SLICE = 4;
  it.each([
    ['plain text over several slices', 'abcdefghijklmnop', 'abcdefghijklmnop'],
    ['a surrogate pair across a cut', 'abc😀def', 'abc😀def'],
    ['multi-byte characters on both sides of a cut', 'äöü€ßé✓日本', 'äöü€ßé✓日本'],
    ['a byte-order mark that is part of the text', '\uFEFF# Title\uFEFF', '\uFEFF# Title\uFEFF'],
    ['a lone surrogate, one code unit for one', 'ab\uD800cdef\uDC00g', 'ab\uFFFDcdef\uFFFDg'],
    ['a lone high surrogate at the end', 'abc\uD800', 'abc\uFFFD'],
    ['nothing', '', ''],
  ])('%s comes back as the page has it', async (_name, text, expected) => {
    // Also as a long text's parts, cut where the slices are (a pair in two).
    const cut = text.match(/[^]{1,4}/g) ?? [];
    for (const given of [text, new TextParts(cut)]) {
      const parts = await encodeForWorker(given, () => true, SLICE);
      const back = decodeInWorker(parts!);
      expect(back).toBe(expected);
      expect(back.length).toBe(text.length);
    }
  });

  it('stops between slices once the text is no longer wanted', async () => {
    let wanted = true;
    const parts = encodeForWorker('x'.repeat(20), () => wanted, SLICE);
    wanted = false;
    expect(await parts).toBeNull();
  });
});
