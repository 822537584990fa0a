/**
 * What a document may ask of the page before it is shown as source instead.
 * Measured in this web view: marked's time grows with the cube of list
 * nesting (100 levels take seconds, 3,000 took gigabytes); a table is one
 * block, sanitised, inserted and laid out in one task, and that took 70 to
 * 100 ms for 1,000 cells, 110 to 150 ms for 2,000 and over a second for
 * 20,000, whatever their shape; a realistic 10 MB document makes about
 * 550,000 elements. Converting takes
 * about a second per megabyte on a busy machine, so the time allowed grows
 * with the text; only a conversion far slower than that is cut off.
 */
export const RENDER_LIMITS: Readonly<{
  nestingDepth: number;
  tableCells: number;
  elements: number;
  milliseconds: number;
  millisecondsPerMegabyte: number;
}> = {
  nestingDepth: 64,
  tableCells: 1_000,
  elements: 1_500_000,
  milliseconds: 20_000,
  millisecondsPerMegabyte: 4_000,
};

export type RenderLimits = typeof RENDER_LIMITS;

/** The longest piece of HTML the page shows (see documentRender), and why a longer one is refused. */
export const PIECE_MAX_CHARACTERS = 131_072;
export const PIECE_TOO_LONG = `a block of more than ${PIECE_MAX_CHARACTERS / 1024} KB`;
export type TooComplex = { tooComplex: string };

/** How long converting `text` may take, in milliseconds. */
export function timeAllowed(text: { readonly length: number }, limits = RENDER_LIMITS): number {
  return limits.milliseconds + (limits.millisecondsPerMegabyte * text.length) / 1_000_000;
}

/**
 * Whether a line starting with this character code may open a container:
 * most lines of prose start with a letter, and need no regular expression
 * tried on them.
 */
function mayOpenContainer(code: number): boolean {
  switch (code) {
    case 0x20: // space
    case 0x09: // tab
    case 0x3e: // >
    case 0x2d: // -
    case 0x2a: // *
    case 0x2b: // +
      return true;
    default:
      return code >= 0x30 && code <= 0x39;
  }
}

// Quote marks, list markers and the white space around them at a line's start.
const CONTAINER_PREFIX = /^(?:[ \t>]|(?:[-*+]|\d{1,9}[.)])(?=[ \t]|$))*/;

/**
 * How deeply quotes and list items nest on any line, read from the text
 * alone: the lexer must never see a document whose nesting would take it
 * minutes and gigabytes, so this runs before any lexing and never counts
 * less than the lexer would nest. A marker opens a level; white space counts
 * only where a marker follows it, a level per two columns, as that is how a
 * list item is put inside the one above. Indentation before text opens
 * nothing (it is code or a paragraph going on), however deep. Lines of fenced
 * code count as any other line: skipping them would need a reading of fences
 * of its own, and a wrong one would let real nesting through unseen.
 */
export function containerDepth(text: string): number {
  let deepest = 0;
  for (let at = 0; at <= text.length;) {
    let end = text.indexOf('\n', at);
    if (end < 0) end = text.length;
    const first = text.charCodeAt(at);
    const lineStart = at;
    at = end + 1;
    if (!mayOpenContainer(first)) continue;
    const prefix = CONTAINER_PREFIX.exec(text.slice(lineStart, end))![0];
    let depth = 0;
    let columns = 0;
    for (let i = 0; i < prefix.length; ++i) {
      const c = prefix[i];
      if (c === ' ') columns += 1;
      else if (c === '\t') columns += 4;
      else if (c >= '0' && c <= '9') continue;
      else {
        depth += 1 + (columns >> 1);
        columns = 0;
      }
    }
    if (depth > deepest) deepest = depth;
  }
  return deepest;
}
