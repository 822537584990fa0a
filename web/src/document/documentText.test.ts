import { describe, expect, it } from 'vitest';
import { TextParts, documentText, textStartsWith } from './documentText';
import { stretchEnd } from './sourceText';

// A pair cut in two by the parts, empty parts at the start, between and at
// the end, and parts of one character.
const PARTS = ['', 'abc\uD83D', '\uDE00de', '', 'f', 'g\nhij', '', 'k', ''];
const WHOLE = PARTS.join('');
const LONG = new TextParts(['x'.repeat(70_000), 'y'.repeat(70_000)]);

describe('a text held as parts', () => {
  const text = new TextParts(PARTS);

  it('gives every slice and code unit the whole text gives', () => {
    expect(text.length).toBe(WHOLE.length);
    expect(text.charCodeAt(-1)).toBeNaN();
    for (let from = 0; from <= WHOLE.length + 1; ++from) {
      expect(text.charCodeAt(from)).toEqual(WHOLE.charCodeAt(from));
      for (let to = from; to <= WHOLE.length + 1; ++to) expect(text.slice(from, to)).toBe(WHOLE.slice(from, to));
    }
    expect(text.slice()).toBe(WHOLE);
    expect(text.toString()).toBe(WHOLE);
  });

  it('is cut into stretches that never split a pair the parts split', () => {
    // A stretch of four would end between the halves of the pair.
    expect(stretchEnd(text, 0, 4)).toBe(3);
    expect(text.slice(3, stretchEnd(text, 3, 4))).toBe('\u{1F600}de');
  });

  it.each([
    ['a short text is one string', ['ab', '', 'c'], 'abc'],
    ['nothing is the empty string', ['', ''], ''],
  ])('%s', (_case, parts, expected) => {
    expect(documentText(parts)).toBe(expected);
  });

  it('keeps a long text in its parts', () => {
    const part = 'x'.repeat(1 << 18);
    const long = documentText([part, part, part, part, 'y']);
    expect(long).toBeInstanceOf(TextParts);
    expect(long.length).toBe(4 * part.length + 1);
    expect(long.slice(long.length - 2)).toBe('xy');
  });

  it.each([
    ['its own start', text, 'abc\u{1F600}d', true],
    ['a start across parts, as parts', text, new TextParts(['abc', '\uD83D\uDE00d']), true],
    ['the whole', WHOLE, text, true],
    ['another start', text, 'abd', false],
    ['a longer text', 'abc', text, false],
    ['a start longer than a comparison', LONG, `${'x'.repeat(70_000)}${'y'.repeat(30_000)}`, true],
    ['a start longer than a comparison, unlike at its end', LONG, `${'x'.repeat(70_000)}${'y'.repeat(29_999)}z`, false],
  ])('knows whether it begins with %s', (_case, whole, start, expected) => {
    expect(textStartsWith(whole, start)).toBe(expected);
  });
});
