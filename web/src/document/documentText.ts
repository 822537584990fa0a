// A document's text as the page holds it. A long text stays in the parts it
// was read in: one string of tens of megabytes took the page 190 to 415 ms of
// one task just to allocate (67 MB), whatever made it (a string built with
// `+=` only put the cost off to its first use, and comparing two such strings
// of one length made it come due then). The page only ever needs a few
// kilobytes of the text at a time: the source view's stretches, the slices
// encoded for the conversion worker. A short text is one string, as it is
// cheap to join and compares by its value.

/** A text up to this long is joined into one string: that takes a millisecond or two. */
const JOIN_MAX_CHARACTERS = 1 << 20;

/** A long text as the parts it was read in, in order; never changed. */
export class TextParts {
  readonly length: number;
  private readonly parts: readonly string[];
  /** Where each part starts in the text, and past the last the text's length. */
  private readonly starts: readonly number[];
  /** The part found last: slices near each other lie in the same part. */
  private found = 0;

  constructor(parts: readonly string[]) {
    this.parts = parts.filter((part) => part.length > 0);
    const starts = [0];
    for (const part of this.parts) starts.push(starts[starts.length - 1] + part.length);
    this.starts = starts;
    this.length = starts[starts.length - 1];
  }

  /** The part holding the code unit at `at` (0 <= at < length). */
  private partAt(at: number): number {
    const { starts } = this;
    if (at >= starts[this.found] && at < starts[this.found + 1]) return this.found;
    let low = 0;
    let high = this.parts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (starts[middle] <= at) low = middle;
      else high = middle - 1;
    }
    this.found = low;
    return low;
  }

  charCodeAt(at: number): number {
    if (!(at >= 0 && at < this.length)) return NaN;
    const index = this.partAt(at);
    return this.parts[index].charCodeAt(at - this.starts[index]);
  }

  /** The code units [from, to), as String.prototype.slice takes them for positions within the text. */
  slice(from = 0, to = this.length): string {
    const start = Math.max(0, Math.min(from, this.length));
    const end = Math.max(start, Math.min(to, this.length));
    if (start === end) return '';
    const first = this.partAt(start);
    const offset = this.starts[first];
    if (end <= this.starts[first + 1]) return this.parts[first].slice(start - offset, end - offset);
    const pieces = [this.parts[first].slice(start - offset)];
    let index = first + 1;
    for (; this.starts[index + 1] < end; ++index) pieces.push(this.parts[index]);
    pieces.push(this.parts[index].slice(0, end - this.starts[index]));
    return pieces.join('');
  }

  /** The whole text as one string: only where something needs all of it at once. */
  toString(): string {
    return this.parts.join('');
  }
}

/** A document's text: one string when short, else its parts. */
export type DocumentText = string | TextParts;

/** The text of `parts`, in order; some may be empty. */
export function documentText(parts: readonly string[]): DocumentText {
  let length = 0;
  for (const part of parts) length += part.length;
  if (length <= JOIN_MAX_CHARACTERS) return parts.join('');
  return new TextParts(parts);
}

// Compared a slice at a time: comparing two long slices makes each one string.
const COMPARE_SLICE = 1 << 16;

/** Whether `text` begins with `prefix`. */
export function textStartsWith(text: DocumentText, prefix: DocumentText): boolean {
  if (prefix.length > text.length) return false;
  if (typeof text === 'string' && typeof prefix === 'string') return text.startsWith(prefix);
  for (let at = 0; at < prefix.length; at += COMPARE_SLICE) {
    const end = Math.min(at + COMPARE_SLICE, prefix.length);
    if (text.slice(at, end) !== prefix.slice(at, end)) return false;
  }
  return true;
}
