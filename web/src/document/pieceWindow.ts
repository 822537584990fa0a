import { sanitizeToMarkup } from './markdown';

// A large document is kept as live nodes only near the view. Every piece has
// its block in the body as soon as it arrives, so the document scrolls as far
// as it has arrived; a piece far from the view holds no nodes, only its HTML,
// and its block keeps the piece's height (measured when it was last shown, or
// estimated from its length). A piece is sanitised when it is first filled:
// most pieces of a long document are never shown, and sanitising was most of
// the time it took to take a document in. Laying out, holding and tearing
// down a document then costs what the few pieces near the view cost, not the
// whole.

/** A piece's extent in the scroll container's content, in pixels. */
export interface Span {
  top: number;
  bottom: number;
}

/**
 * The pieces (first and last index) that overlap the view widened by `margin`
 * on both sides, or null when none does. `spans` are in document order.
 */
export function piecesNearView(
  spans: readonly Span[],
  viewTop: number,
  viewBottom: number,
  margin: number,
): [number, number] | null {
  const top = viewTop - margin;
  const bottom = viewBottom + margin;
  const firstWith = (test: (span: Span) => boolean) => {
    let low = 0;
    let high = spans.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (test(spans[middle])) high = middle;
      else low = middle + 1;
    }
    return low;
  };
  const first = firstWith((span) => span.bottom >= top);
  const end = firstWith((span) => span.top > bottom);
  return first < end ? [first, end - 1] : null;
}

/** Pixels per character of Markdown for a piece never shown, before any was measured. */
const DEFAULT_PIXELS_PER_CHARACTER = 0.5;

/**
 * The height of a piece not yet shown, from its length in Markdown and the
 * heights of the pieces shown so far.
 */
export class HeightEstimate {
  private characters = 0;
  private pixels = 0;

  /** Records a measured piece; a piece measured again replaces its earlier height. */
  measured(characters: number, height: number, earlier: number | null): void {
    if (earlier === null) this.characters += characters;
    this.pixels += height - (earlier ?? 0);
  }

  of(characters: number): number {
    const perCharacter = this.characters > 0 ? this.pixels / this.characters : DEFAULT_PIXELS_PER_CHARACTER;
    return Math.max(0, Math.round(characters * perCharacter));
  }
}

interface Piece {
  /**
   * Sanitised HTML, safe to insert as markup, once `sanitised`; until then
   * marked's HTML as converted, which never enters the page as it is.
   */
  html: string;
  sanitised: boolean;
  /** Characters of Markdown it was converted from. */
  readonly source: number;
  readonly block: HTMLElement;
  live: boolean;
  /** Its height when last shown, or null when it never was. */
  height: number | null;
}

const windows = new Set<PieceWindow>();

/**
 * Printing lays out the whole document, so every piece of every document
 * shown goes live first and stays live until the document is replaced: the
 * print job runs after the dialog, and the page learns nothing of its end.
 */
export function makeWholeForPrinting(): void {
  for (const shown of windows) shown.keepAllLive();
}

/** The pieces of one rendered document in `body`, scrolled by `scroller`. */
export class PieceWindow {
  private readonly pieces: Piece[] = [];
  private readonly heights = new HeightEstimate();
  private allLive = false;
  private frame: number | null = null;
  private readonly resizeObserver: ResizeObserver | null;

  constructor(
    private readonly body: HTMLElement,
    private readonly scroller: HTMLElement,
  ) {
    scroller.addEventListener('scroll', this.schedule, { passive: true });
    document.addEventListener('copy', this.beforeCopy, true);
    this.resizeObserver = typeof ResizeObserver === 'function' ? new ResizeObserver(this.schedule) : null;
    this.resizeObserver?.observe(scroller);
    windows.add(this);
  }

  /** Stops following the view; the body keeps what it holds. */
  dispose(): void {
    windows.delete(this);
    this.scroller.removeEventListener('scroll', this.schedule);
    document.removeEventListener('copy', this.beforeCopy, true);
    this.resizeObserver?.disconnect();
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
  }

  /**
   * Appends a piece of sanitised HTML: at once as nodes when `live` (the
   * opening screenful), else as a block of its estimated height that the next
   * frame fills if it lies near the view.
   */
  add(markup: string, source: number, live = false): void {
    this.append({ html: markup, sanitised: true, source }, live);
  }

  /** Appends a piece of marked's HTML as converted; it is sanitised when first filled. */
  addConverted(html: string, source: number): void {
    this.append({ html, sanitised: false, source }, false);
  }

  private append(content: Pick<Piece, 'html' | 'sanitised' | 'source'>, live: boolean): void {
    const block = document.createElement('div');
    block.className = 'markdown-piece';
    const piece: Piece = { ...content, block, live: false, height: null };
    this.pieces.push(piece);
    if (live || this.allLive) this.show(piece);
    else block.style.height = `${this.heights.of(piece.source)}px`;
    this.body.append(block);
    if (!piece.live) this.schedule();
  }

  /**
   * Replaces the first piece (the opening screenful, rendered on its own) with
   * its final form, marked's HTML as converted.
   */
  replaceFirst(html: string, source: number): void {
    const old = this.pieces[0];
    if (!old) return this.append({ html, sanitised: false, source }, true);
    const piece: Piece = { html, sanitised: false, source, block: old.block, live: false, height: null };
    this.pieces[0] = piece;
    if (old.live) this.show(piece);
    else piece.block.style.height = `${this.heights.of(source)}px`;
  }

  /** Every piece live from now on, for printing. */
  keepAllLive(): void {
    this.allLive = true;
    for (const piece of this.pieces) if (!piece.live) this.show(piece);
  }

  /** Fills the pieces near the view and empties the others, keeping what is in view where it was. */
  update(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
    if (!this.body.isConnected) return;
    // A piece that grows or shrinks as it is filled moves what follows it;
    // the next round sees the new positions.
    for (let round = 0; round < 4 && this.step(); ++round);
  }

  private readonly schedule = () => {
    if (this.frame === null) this.frame = requestAnimationFrame(() => this.update());
  };

  private step(): boolean {
    const { scroller, pieces } = this;
    const viewTop = scroller.scrollTop;
    const viewHeight = scroller.clientHeight;
    const atEnd = viewTop > 0 && viewTop + viewHeight >= scroller.scrollHeight - 1;
    let spans = this.spans();
    // What is at the top of the view stays where it is on screen, whatever
    // changes above it.
    const anchor = pieces[Math.min(pieces.length - 1, piecesNearView(spans, viewTop, viewTop, 0)?.[0] ?? 0)]?.block;
    if (!anchor) return false;
    const anchorTop = anchor.getBoundingClientRect().top;

    // Pieces never shown follow the estimate as it learns from those shown.
    let changed = false;
    for (const piece of pieces) {
      if (piece.live) this.remember(piece, piece.block.getBoundingClientRect().height);
    }
    for (const piece of pieces) {
      if (piece.live || piece.height !== null) continue;
      const height = `${this.heights.of(piece.source)}px`;
      if (piece.block.style.height === height) continue;
      piece.block.style.height = height;
      changed = true;
    }
    if (changed) spans = this.spans();

    const near = piecesNearView(spans, viewTop, viewTop + viewHeight, Math.max(viewHeight, 600));
    const selected = this.selectedRange();
    const wanted = (index: number) =>
      this.allLive ||
      (near !== null && index >= near[0] && index <= near[1]) ||
      (selected !== null && selected.intersectsNode(pieces[index].block));
    const changes = pieces.filter((piece, index) => piece.live !== wanted(index));
    for (const piece of changes) {
      if (piece.live) this.hide(piece);
      else this.show(piece);
    }
    if (changes.length === 0 && !changed) return false;
    if (atEnd) scroller.scrollTop = scroller.scrollHeight;
    else scroller.scrollTop += anchor.getBoundingClientRect().top - anchorTop;
    return true;
  }

  /** Where each piece lies in the scroll container's content. */
  private spans(): Span[] {
    const base = this.scroller.getBoundingClientRect().top - this.scroller.scrollTop;
    return this.pieces.map((piece) => {
      const rect = piece.block.getBoundingClientRect();
      return { top: rect.top - base, bottom: rect.bottom - base };
    });
  }

  private show(piece: Piece): void {
    if (!piece.sanitised) {
      piece.html = sanitizeToMarkup(piece.html);
      piece.sanitised = true;
    }
    piece.block.style.removeProperty('height');
    piece.block.innerHTML = piece.html;
    piece.live = true;
  }

  private hide(piece: Piece): void {
    const height = piece.block.getBoundingClientRect().height;
    this.remember(piece, height);
    piece.block.replaceChildren();
    piece.block.style.height = `${height}px`;
    piece.live = false;
  }

  private remember(piece: Piece, height: number): void {
    this.heights.measured(piece.source, height, piece.height);
    piece.height = height;
  }

  private selectedRange(): Range | null {
    const selection = document.getSelection();
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return null;
    const range = selection.getRangeAt(0);
    return range.intersectsNode(this.body) ? range : null;
  }

  // Copying takes what the selection holds: the pieces it spans that hold no
  // nodes are filled first.
  private readonly beforeCopy = () => {
    const selected = this.selectedRange();
    if (!selected) return;
    for (const piece of this.pieces) if (!piece.live && selected.intersectsNode(piece.block)) this.show(piece);
  };
}
