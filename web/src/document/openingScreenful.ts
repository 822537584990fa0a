// Where the opening screenful of a document ends: read from the text alone,
// in the page, before any of it is converted. The cut only decides how much
// the page converts on its own first; the whole's first piece takes its
// place wherever the two differ, so a line misread here costs a repaint and
// never a wrong document.

const FENCE = /^[ \t>]*(?:(?:[-*+]|\d{1,9}[.)])[ \t]+)*(`{3,}|~{3,})/;

/** The opening screenful of a document reaches this far, or as far as fills its view (see firstScreenful). */
export const OPENING_CHARACTERS = 8192;

/** The size of the view that the opening screenful has to fill, in CSS pixels. */
export interface ViewSize {
  width: number;
  height: number;
}

// Lower bounds of what the style sheet makes of a line, so that the height
// estimated for the lines of an opening is never more than the page lays
// out: text is 14 px on lines of 22.4 px, code 11.9 px on lines of 17.3 px,
// and no run of text averages under 5 px a character. A line of fenced code
// never wraps, and a heading or a list item starts a line of its own; any
// other line may run on from the one before and counts only for the lines it
// wraps onto, without link targets and tags, which take no room. Comments and
// details blocks may show nothing of what they hold.
const TEXT_LINE_PX = 22;
const CODE_LINE_PX = 17;
const NARROWEST_CHARACTER_PX = 5;
const STARTS_A_LINE = /^ {0,3}(?:>[ \t]?)*(?:#{1,6}(?:[ \t]|$)|[-*+][ \t]+\S|(\d{1,9})[.)][ \t]+\S)/;
const HIDING_BLOCK = /^ {0,3}<(!--|details(?=[\s>]|$))/i;
const UNSEEN = /\]\([^)]*\)|<[^>]*>/g;
// The opening reaches this many views down, so that the first scrolling
// still finds text while the rest is converted.
const OPENING_VIEWS = 1.5;

/**
 * The start of the document up to the first blank line outside fenced code
 * after about `size` characters, or null when the document is not much longer
 * or has no such line near there. Given the `view` it is shown in, the cut
 * comes at the first such line once the text before it surely fills the
 * view, if that is sooner: converting, sanitising and laying out the opening
 * take time in proportion to it.
 */
export function firstScreenful(text: string, size = OPENING_CHARACTERS, view?: ViewSize): string | null {
  if (text.length < 2 * size) return null;
  const fills = view && view.width > 0 && view.height > 0 ? view.height * OPENING_VIEWS : Infinity;
  const perLine = view && view.width > 0 ? view.width / NARROWEST_CHARACTER_PX : 1;
  // How high the lines so far are at least, in pixels.
  let least = 0;
  let lineBroken = true;
  let hiddenUntil: string | null = null;
  let fence: string | null = null;
  let at = 0;
  while (at < text.length && at < 8 * size) {
    const end = text.indexOf('\n', at);
    if (end < 0) return null;
    const line = text.slice(at, end);
    const marker = FENCE.exec(line)?.[1];
    if (fence !== null) {
      if (marker && marker[0] === fence[0] && marker.length >= fence.length) fence = null;
      else least += CODE_LINE_PX;
    } else if (marker) fence = marker;
    else if (line.trim() === '') {
      if (at >= size || (least >= fills && hiddenUntil === null)) return text.slice(0, end + 1);
      lineBroken = true;
    } else if (hiddenUntil !== null) {
      if (line.includes(hiddenUntil)) hiddenUntil = null;
    } else {
      const hiding = HIDING_BLOCK.exec(line);
      const close = hiding ? (hiding[1] === '!--' ? '-->' : '</details>') : null;
      if (close !== null) {
        if (!line.includes(close, hiding![0].length)) hiddenUntil = close;
      } else {
        // An ordered list runs on from a paragraph unless it starts at 1.
        const starting = STARTS_A_LINE.exec(line);
        const starts: boolean =
          starting !== null && (lineBroken || starting[1] === undefined || Number(starting[1]) === 1);
        const shown = line.includes('](') || line.includes('<') ? line.replace(UNSEEN, '').length : line.length;
        least += Math.max(starts ? TEXT_LINE_PX : 0, (shown / perLine) * TEXT_LINE_PX);
        lineBroken = starts;
      }
    }
    at = end + 1;
  }
  return null;
}
