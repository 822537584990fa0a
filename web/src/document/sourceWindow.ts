import { textStartsWith, type DocumentText } from './documentText';
import { rowsAtColumns, stretchEnd, stretchRows, type StretchRows } from './sourceText';
import { yieldToPage } from '../yieldToPage';

// The source view holds as nodes only the stretches of the text near the
// view (see sourceText); the others are gaps of their height, measured when
// a stretch was last shown or estimated from its rows. Cutting a long text
// into stretches runs in short tasks after the first screen, so that a file
// of tens of megabytes shows its start at once and the page answers while
// the rest is cut.

/** How long one task of cutting the text into stretches may take. */
const CUT_SLICE_MS = 8;
/** Used where nothing can be measured (a page not laid out). */
const FALLBACK_COLUMNS = 80;
const FALLBACK_LINE_HEIGHT = 21;
/** Stretches this far beyond the view (at least) hold nodes, so that scrolling shows text at once. */
const MIN_MARGIN_PX = 600;

const windows = new Set<SourceWindow>();

/** Printing lays out the whole source: every stretch holds its text until the text is replaced. */
export function makeSourceWholeForPrinting(): void {
  for (const shown of windows) shown.keepAllLive();
}

const block = (className: string) => {
  const element = document.createElement('span');
  element.className = className;
  element.style.display = 'block';
  return element;
};

// A gap holds one character that takes no room, clipped: selecting the whole
// page (which starts and ends where there is text to select) then starts in
// the first gap and ends in the last rather than in the stretches shown.
const gapBlock = () => {
  const gap = block('source-gap');
  gap.style.overflow = 'hidden';
  gap.textContent = '\u200b';
  return gap;
};

/** The source text in `code`, inside the scroll container `scroller`. */
export class SourceWindow {
  private text: DocumentText = '';
  /** Stretch i is [starts[i], starts[i + 1]); the last entry is where cutting has reached. */
  private starts: number[] = [0];
  private rows: StretchRows[] = [];
  /** Each stretch's height when last shown, or null when it never was at this width. */
  private measured: (number | null)[] = [];
  /** The top of each stretch in the text's block, and past the last the height of all cut. */
  private tops: number[] | null = null;
  private columns = FALLBACK_COLUMNS;
  private lineHeight = FALLBACK_LINE_HEIGHT;
  private width = -1;
  /** The stretches holding nodes, by index; each comes after a gap for those before it. */
  private readonly live = new Map<number, { gap: HTMLElement; element: HTMLElement }>();
  private readonly tail = gapBlock();
  /** The stretches each gap stands for, [first, end). */
  private readonly gapStretches = new WeakMap<HTMLElement, [number, number]>();
  private allLive = false;
  private frame: number | null = null;
  /** Ends the cutting of an earlier text. */
  private generation = 0;
  private readonly resizeObserver: ResizeObserver | null;

  constructor(
    private readonly code: HTMLElement,
    private readonly scroller: HTMLElement,
  ) {
    code.replaceChildren(this.tail);
    scroller.addEventListener('scroll', this.schedule, { passive: true });
    document.addEventListener('copy', this.copy, true);
    document.addEventListener('selectionchange', this.schedule);
    this.resizeObserver = typeof ResizeObserver === 'function' ? new ResizeObserver(this.schedule) : null;
    this.resizeObserver?.observe(scroller);
    windows.add(this);
  }

  dispose(): void {
    windows.delete(this);
    ++this.generation;
    this.scroller.removeEventListener('scroll', this.schedule);
    document.removeEventListener('copy', this.copy, true);
    document.removeEventListener('selectionchange', this.schedule);
    this.resizeObserver?.disconnect();
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
  }

  /**
   * Shows `text`. The first text shows where the container is scrolled to
   * (a switch from the rendered form keeps its place); a text that goes on
   * from the one shown (the whole of a document whose start was shown) keeps
   * what was cut of it and what is in view; another starts at the top.
   */
  show(text: DocumentText): void {
    if (text === this.text) return;
    const before = this.text;
    const generation = ++this.generation;
    if (before.length > 0 && text.length > before.length && textStartsWith(text, before)) {
      // The stretches that ended before the old text did are the new text's
      // too; the last one may have been cut by the old text's end.
      let kept = this.starts.length - 1;
      while (kept > 0 && this.starts[kept] >= before.length) --kept;
      this.truncate(kept);
      this.text = text;
    } else {
      this.truncate(0);
      this.text = text;
      this.allLive = false;
      // Another text goes to the top (the document view resets the scroll
      // too, after this): filling the view at the old place would be wasted.
      if (before.length > 0) this.scroller.scrollTop = 0;
    }
    this.measureMetrics();
    this.cutUntil(this.viewBottom() + this.margin(), performance.now() + 4 * CUT_SLICE_MS);
    this.update();
    void this.cutInBackground(generation);
  }

  /** Every stretch holds its text from now on, for printing. */
  keepAllLive(): void {
    this.allLive = true;
    this.cutUntil(Infinity, Infinity);
    this.update();
  }

  private readonly schedule = () => {
    if (this.frame === null) this.frame = requestAnimationFrame(() => this.update());
  };

  private get cut(): number {
    return this.starts.length - 1;
  }

  /** Forgets the stretches from `count` on. */
  private truncate(count: number): void {
    for (const [index, { gap, element }] of this.live) {
      if (index < count) continue;
      gap.remove();
      element.remove();
      this.live.delete(index);
    }
    this.starts.length = count + 1;
    this.rows.length = count;
    this.measured.length = count;
    this.tops = null;
  }

  /** Cuts stretches until their heights reach `bottom` or the time is `deadline`; true once the text is all cut. */
  private cutUntil(bottom: number, deadline: number): boolean {
    const { text, starts } = this;
    let at = starts[starts.length - 1];
    let height = this.topOf(this.cut);
    while (at < text.length && height < bottom) {
      const end = stretchEnd(text, at);
      const rows = stretchRows(text, at, end, this.columns);
      this.rows.push(rows);
      this.measured.push(null);
      starts.push(end);
      height += rows.rows * this.lineHeight;
      at = end;
      if (performance.now() > deadline) break;
    }
    this.tops = null;
    return at >= text.length;
  }

  private async cutInBackground(generation: number): Promise<void> {
    for (;;) {
      await yieldToPage();
      if (generation !== this.generation) return;
      const shownBefore = this.topOf(this.cut);
      const done = this.cutUntil(Infinity, performance.now() + CUT_SLICE_MS);
      // The view may lie in the part just cut; else only the last gap changes.
      if (shownBefore < this.scroller.scrollTop + this.scroller.clientHeight + this.margin()) this.schedule();
      else this.syncGaps();
      if (done) return;
    }
  }

  private heightOf(index: number): number {
    return this.measured[index] ?? this.rows[index].rows * this.lineHeight;
  }

  /** The top of stretch `index` in the text's block; `cut` gives the height of all cut so far. */
  private topOf(index: number): number {
    if (this.tops === null) {
      const tops = [0];
      for (let i = 0; i < this.cut; ++i) tops.push(tops[i] + this.heightOf(i));
      this.tops = tops;
    }
    return this.tops[index];
  }

  /** What is not cut yet, at the height per character of what is. */
  private restHeight(): number {
    const done = this.starts[this.cut];
    const rest = this.text.length - done;
    if (rest === 0) return 0;
    const perCharacter = done > 0 ? this.topOf(this.cut) / done : this.lineHeight / this.columns;
    return rest * perCharacter;
  }

  /** The stretch at `y` in the text's block (the last one cut, below them all). */
  private stretchAt(y: number): number {
    this.topOf(0);
    const tops = this.tops!;
    let low = 0;
    let high = this.cut;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (tops[middle + 1] > y) high = middle;
      else low = middle + 1;
    }
    return Math.min(low, Math.max(0, this.cut - 1));
  }

  /** The text block's top in the scroll container's content. */
  private origin(): number {
    return this.code.getBoundingClientRect().top - this.scroller.getBoundingClientRect().top + this.scroller.scrollTop;
  }

  private margin(): number {
    return Math.max(this.scroller.clientHeight, MIN_MARGIN_PX);
  }

  private viewBottom(): number {
    return this.scroller.scrollTop + this.scroller.clientHeight;
  }

  /** The width of a character and the height of a row, which estimate the height of stretches never shown. */
  private measureMetrics(): void {
    const container = this.code.parentElement ?? this.code;
    const style = getComputedStyle(container);
    const width = container.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
    if (width === this.width) return;
    this.width = width;
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(64);
    this.code.append(probe);
    const box = probe.getBoundingClientRect();
    probe.remove();
    const columns = box.width > 0 && width > 0 ? Math.max(1, Math.floor(width / (box.width / 64))) : FALLBACK_COLUMNS;
    this.lineHeight = parseFloat(getComputedStyle(this.code).lineHeight) || box.height || FALLBACK_LINE_HEIGHT;
    if (columns !== this.columns) {
      for (let i = 0; i < this.rows.length; ++i) {
        const rows = rowsAtColumns(this.rows[i], this.columns, columns);
        this.rows[i] = { lines: this.rows[i].lines, rows };
        this.measured[i] = null;
      }
      this.columns = columns;
      this.tops = null;
    }
  }

  /** Fills the stretches near the view and empties the others, keeping what is in view where it was. */
  private update(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
    if (!this.code.isConnected) return;
    const { scroller } = this;
    this.measureMetrics();
    this.measureLive();
    for (let round = 0; round < 4; ++round) {
      const origin = this.origin();
      const viewTop = scroller.scrollTop - origin;
      const viewBottom = viewTop + scroller.clientHeight;
      const atEnd =
        scroller.scrollTop > 0 &&
        scroller.scrollHeight > scroller.clientHeight &&
        scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
      const margin = this.margin();
      const anchor = this.stretchAt(viewTop);
      const offset = viewTop - this.topOf(anchor);
      const wanted = new Set<number>();
      if (this.allLive) for (let i = 0; i < this.cut; ++i) wanted.add(i);
      else if (this.cut > 0 && viewBottom + margin > 0 && viewTop - margin < this.topOf(this.cut)) {
        const last = this.stretchAt(viewBottom + margin);
        for (let i = this.stretchAt(viewTop - margin); i <= last; ++i) wanted.add(i);
      }
      for (const index of this.selectedStretches()) wanted.add(index);
      const added = this.apply(wanted);
      this.measureLive();
      this.syncGaps();
      // Heights learnt above the view (or a new width) move what is in it.
      const place = atEnd ? scroller.scrollHeight - scroller.clientHeight : origin + this.topOf(anchor) + offset;
      if ((atEnd || viewTop > 0) && Math.abs(scroller.scrollTop - place) >= 1) scroller.scrollTop = place;
      if (added.length === 0) break;
    }
  }

  /** Takes the heights of the stretches that hold nodes. */
  private measureLive(): void {
    for (const [index, { element }] of this.live) {
      const height = element.getBoundingClientRect().height;
      if (height !== this.measured[index]) {
        this.measured[index] = height;
        this.tops = null;
      }
    }
  }

  /** Makes the stretches in `wanted` (and only those) hold nodes; answers those added. */
  private apply(wanted: Set<number>): number[] {
    for (const [index, { gap, element }] of this.live) {
      if (wanted.has(index)) continue;
      gap.remove();
      element.remove();
      this.live.delete(index);
    }
    const added = [...wanted].filter((index) => !this.live.has(index)).sort((a, b) => a - b);
    const order = [...this.live.keys()].sort((a, b) => a - b);
    for (const index of added) {
      const gap = gapBlock();
      const element = block('source-stretch');
      element.textContent = this.text.slice(this.starts[index], this.starts[index + 1]);
      const next = order.find((other) => other > index);
      const before = next === undefined ? this.tail : this.live.get(next)!.gap;
      this.code.insertBefore(gap, before);
      this.code.insertBefore(element, before);
      this.live.set(index, { gap, element });
    }
    this.syncGaps();
    return added;
  }

  /** Gives each gap the height of the stretches it stands for. */
  private syncGaps(): void {
    const order = [...this.live.keys()].sort((a, b) => a - b);
    let from = 0;
    const setHeight = (element: HTMLElement, height: number) => {
      const value = `${Math.max(0, height)}px`;
      if (element.style.height !== value) element.style.height = value;
    };
    for (const index of order) {
      const { gap } = this.live.get(index)!;
      setHeight(gap, this.topOf(index) - this.topOf(from));
      this.gapStretches.set(gap, [from, index]);
      from = index + 1;
    }
    setHeight(this.tail, this.topOf(this.cut) - this.topOf(from) + this.restHeight());
    this.gapStretches.set(this.tail, [from, Infinity]);
  }

  /** The stretches where the selection starts and ends, which keep their nodes while it lasts. */
  private selectedStretches(): number[] {
    const selection = document.getSelection();
    if (!selection || selection.rangeCount === 0) return [];
    const found: number[] = [];
    for (const node of [selection.anchorNode, selection.focusNode]) {
      for (const [index, { element }] of this.live) if (node && element.contains(node)) found.push(index);
    }
    return found;
  }

  /** Where a boundary point of a selection lies in the text. */
  private offsetOf(node: Node, offset: number): number {
    const whole = document.createRange();
    whole.selectNodeContents(this.code);
    let place: number;
    try {
      place = whole.comparePoint(node, offset);
    } catch {
      return 0;
    }
    if (place < 0) return 0;
    if (place > 0) return this.text.length;
    const startOf = (index: number) => (index < this.cut ? this.starts[index] : this.text.length);
    // The block the point lies in, or the one after it when it lies between blocks.
    let at: Node | null = node;
    while (at && at.parentNode !== this.code) at = at.parentNode;
    const inside = at !== null && node !== this.code;
    if (!inside) at = this.code.childNodes[offset] ?? null;
    if (!(at instanceof HTMLElement)) return this.text.length;
    for (const [index, { element }] of this.live) {
      if (element !== at) continue;
      if (!inside) return startOf(index);
      if (node.nodeType === Node.TEXT_NODE) return this.starts[index] + offset;
      return offset === 0 ? this.starts[index] : startOf(index + 1);
    }
    const [first, end] = this.gapStretches.get(at) ?? [this.cut, Infinity];
    // A gap's start, or its end (past its one character).
    return !inside || offset === 0 ? startOf(first) : startOf(end);
  }

  // Copying takes the text between the selection's ends as it is, whatever
  // holds nodes: the stretches far from the view hold none, and the cuts of
  // long lines are no line breaks of the text.
  private readonly copy = (event: ClipboardEvent) => {
    const selection = document.getSelection();
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed || !event.clipboardData) return;
    const range = selection.getRangeAt(0);
    if (!range.intersectsNode(this.code)) return;
    const start = this.offsetOf(range.startContainer, range.startOffset);
    const end = this.offsetOf(range.endContainer, range.endOffset);
    if (end <= start) return;
    event.clipboardData.setData('text/plain', this.text.slice(start, end));
    event.preventDefault();
  };
}
