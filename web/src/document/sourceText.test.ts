import { describe, expect, it } from 'vitest';
import { rowsAtColumns, stretchEnd, stretchRows } from './sourceText';

describe('cutting a source into stretches', () => {
  it.each([
    ['ends after the last line break within the limit', 'ab\ncd\nefgh', 0, 8, 6],
    ['takes the rest when it fits', 'ab\ncd', 0, 8, 5],
    ['starts where it is told', 'ab\ncd\nef\ngh', 3, 5, 6],
    ['cuts a long line after a space near the limit', 'aaaaaa bbbbbbbbb', 0, 8, 7],
    ['cuts a long line at the limit when no space is near it', 'a bbbbbbbbbbbbbb', 0, 8, 8],
    ['never inside a surrogate pair', 'aaaaaaa\u{1F600}bbbb', 0, 8, 7],
  ])('%s', (_case, text, start, limit, end) => {
    expect(stretchEnd(text, start, limit)).toBe(end);
  });

  it('cuts every text into stretches that join up to it', () => {
    const text = `${'x'.repeat(10_000)}\n${'short line\n'.repeat(900)}${'\u{1F600}'.repeat(3000)}`;
    const stretches: string[] = [];
    for (let at = 0; at < text.length;) {
      const end = stretchEnd(text, at);
      expect(end - at).toBeGreaterThan(0);
      expect(end - at).toBeLessThanOrEqual(4096);
      stretches.push(text.slice(at, end));
      at = end;
    }
    expect(stretches.join('')).toBe(text);
  });

  it.each([
    ['one row per short line', 'ab\ncd\n', 10, { lines: 2, rows: 2 }],
    ['an empty line takes a row', 'ab\n\ncd', 10, { lines: 3, rows: 3 }],
    ['a long line wraps', `${'x'.repeat(25)}\nab`, 10, { lines: 2, rows: 4 }],
  ])('estimates rows: %s', (_case, text, columns, expected) => {
    expect(stretchRows(text, 0, text.length, columns)).toEqual(expected);
  });

  it('estimates rows again for another width, never fewer than lines', () => {
    expect(rowsAtColumns({ lines: 2, rows: 12 }, 10, 20)).toBe(7);
    expect(rowsAtColumns({ lines: 2, rows: 2 }, 10, 5)).toBe(2);
  });
});
