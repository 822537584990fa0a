// How a document's source is cut for the source view: into stretches of at
// most a few thousand characters, each a block of its own that is laid out
// only near the view. WebKit took seconds to lay out one unbroken line of a
// megabyte, and far longer when it came split across many text nodes; a few
// thousand characters at a time it lays out in well under a millisecond.

import type { DocumentText } from './documentText';

/** The longest stretch, in UTF-16 code units. */
export const STRETCH_CHARACTERS = 4096;

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

/**
 * Where the stretch of `text` that begins at `start` ends: after its last
 * line break within `limit` characters; a line longer than that is cut after
 * a space in its last quarter, or else at the limit (never inside a
 * surrogate pair). Such a cut shows as a line break in the view; what is
 * copied is the text as it is.
 */
export function stretchEnd(text: DocumentText, start: number, limit = STRETCH_CHARACTERS): number {
  const end = start + limit;
  if (end >= text.length) return text.length;
  // Searched in a copy of the stretch: on the text itself, a search back
  // runs on to its start.
  const stretch = text.slice(start, end);
  const newline = stretch.lastIndexOf('\n');
  if (newline >= 0) return start + newline + 1;
  const space = stretch.lastIndexOf(' ');
  if (space >= limit - (limit >> 2)) return start + space + 1;
  return isHighSurrogate(text.charCodeAt(end - 1)) ? end - 1 : end;
}

/** A stretch's lines, and the rows they take when `columns` characters fit on a row. */
export interface StretchRows {
  lines: number;
  rows: number;
}

/**
 * The lines of the stretch [start, end) of `text` and the rows they take:
 * each line at least one. An estimate (wrapping at spaces takes a few more
 * rows, wide characters more): a stretch's height is measured once it is
 * laid out.
 */
export function stretchRows(text: DocumentText, start: number, end: number, columns: number): StretchRows {
  // On the text itself, a search for a line break runs on past the stretch.
  const stretch = text.slice(start, end);
  let lines = 0;
  let rows = 0;
  for (let lineStart = 0; lineStart < stretch.length; ++lines) {
    let lineEnd = stretch.indexOf('\n', lineStart);
    if (lineEnd === -1) lineEnd = stretch.length;
    const length = lineEnd - lineStart;
    rows += length <= columns ? 1 : Math.ceil(length / columns);
    lineStart = lineEnd + 1;
  }
  return { lines, rows };
}

/** The rows of a stretch estimated at one width, estimated again for another. */
export function rowsAtColumns({ lines, rows }: StretchRows, columns: number, newColumns: number): number {
  return Math.max(lines, Math.round(lines + ((rows - lines) * columns) / newColumns));
}
