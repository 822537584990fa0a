import DOMPurify from 'dompurify';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PieceWindow, makeWholeForPrinting, piecesNearView } from './pieceWindow';

describe('piecesNearView', () => {
  const spans = [0, 100, 200, 300].map((top) => ({ top, bottom: top + 100 }));
  it.each([
    ['inside one piece', 150, 160, 0, [1, 1]],
    ['across two pieces', 150, 250, 0, [1, 2]],
    ['widened by the margin', 0, 50, 100, [0, 1]],
    ['on a boundary, both neighbours', 100, 100, 0, [0, 1]],
    ['below the end', 1000, 1100, 0, null],
    ['above the start', -500, -200, 0, null],
  ] as const)('%s', (_case, top, bottom, margin, expected) => {
    expect(piecesNearView(spans, top, bottom, margin)).toEqual(expected);
  });
  it('finds none among no pieces', () => {
    expect(piecesNearView([], 0, 100, 100)).toBeNull();
  });
});

// jsdom lays nothing out. This stands in for layout: every element inside a
// piece is 100 px tall, an empty piece as tall as its style says, pieces stack
// from the top, and the scroll container clamps its position as a browser does.
const LINE = 100;
const VIEW = 500;

function layOut(scroller: HTMLElement, body: HTMLElement) {
  const heightOf = (block: Element) =>
    block.childElementCount > 0
      ? block.childElementCount * LINE
      : parseFloat((block as HTMLElement).style.height || '0');
  const topOf = (block: Element) => {
    let top = 0;
    for (let at = block.previousElementSibling; at; at = at.previousElementSibling) top += heightOf(at);
    return top;
  };
  const total = () => Array.from(body.children).reduce((sum, block) => sum + heightOf(block), 0);
  let position = 0;
  Object.defineProperties(scroller, {
    clientHeight: { get: () => VIEW },
    scrollHeight: { get: () => Math.max(VIEW, total()) },
    scrollTop: {
      get: () => position,
      set: (value: number) => (position = Math.max(0, Math.min(value, total() - VIEW))),
    },
  });
  const rect = (top: number, height: number) => ({ top, bottom: top + height, height }) as DOMRect;
  Element.prototype.getBoundingClientRect = function (this: Element) {
    if (this === scroller) return rect(0, VIEW);
    if (this.parentElement === body) return rect(topOf(this) - position, heightOf(this));
    const block = this.parentElement!;
    return rect(topOf(block) + Array.prototype.indexOf.call(block.children, this) * LINE - position, LINE);
  };
}

// Twenty pieces of ten paragraphs each: 1,000 px, from 400 characters of
// Markdown, so that the first estimate (before any piece was measured) is off.
const PIECES = 20;
const pieceHtml = (index: number) =>
  Array.from({ length: 10 }, (_, line) => `<p>piece ${index} line ${line}</p>`).join('');

describe('PieceWindow', () => {
  const original = Element.prototype.getBoundingClientRect;
  let scroller: HTMLElement;
  let body: HTMLElement;
  let pieces: PieceWindow;
  const live = () => Array.from(body.children).flatMap((block, index) => (block.childElementCount > 0 ? [index] : []));
  const scrollTo = (top: number) => {
    scroller.scrollTop = top;
    pieces.update();
  };
  const paragraph = (piece: number, line: number) =>
    Array.from(body.querySelectorAll('p')).find((p) => p.textContent === `piece ${piece} line ${line}`);

  beforeEach(() => {
    scroller = document.createElement('div');
    body = document.createElement('div');
    scroller.append(body);
    document.body.append(scroller);
    layOut(scroller, body);
    pieces = new PieceWindow(body, scroller);
    pieces.add(pieceHtml(0), 400, true);
    for (let index = 1; index < PIECES; ++index) pieces.add(pieceHtml(index), 400);
    pieces.update();
  });

  afterEach(() => {
    pieces.dispose();
    scroller.remove();
    Element.prototype.getBoundingClientRect = original;
  });

  it('holds nodes only for the pieces near the view, and measures them for the rest', () => {
    expect(live()).toEqual([0, 1]);
    // Every piece is 1,000 px once measured; the document scrolls to its end.
    expect(scroller.scrollHeight).toBe(PIECES * 1000);
    scrollTo(9500);
    expect(live()).toEqual([8, 9, 10]);
    expect(body.querySelectorAll('p').length).toBe(30);
  });

  // Pieces whose estimated heights are wrong until shown: a jump lands among
  // pieces never measured.
  const misestimated = () => {
    pieces.dispose();
    body.replaceChildren();
    pieces = new PieceWindow(body, scroller);
    pieces.add(pieceHtml(0), 400, true);
    for (let index = 1; index < PIECES; ++index) pieces.add(pieceHtml(index), index < PIECES / 2 ? 900 : 100);
    pieces.update();
  };

  it('shows the last piece when scrolled to the end, and stays at the end', () => {
    misestimated();
    scrollTo(1e9);
    expect(live()).toContain(PIECES - 1);
    expect(scroller.scrollTop + VIEW).toBe(scroller.scrollHeight);
    expect(paragraph(PIECES - 1, 9)!.getBoundingClientRect().bottom).toBe(VIEW);
  });

  it('keeps what is in view where it is while pieces above it are filled or emptied', () => {
    misestimated();
    scrollTo(6000);
    for (const step of [-700, -700, 400, 500]) {
      const seen = Array.from(body.querySelectorAll('p')).find((p) => p.getBoundingClientRect().top >= 0)!;
      const top = seen.getBoundingClientRect().top - step;
      scroller.scrollTop += step;
      pieces.update();
      expect(seen.isConnected).toBe(true);
      expect(seen.getBoundingClientRect().top).toBe(top);
    }
  });

  it('makes the whole document live for printing', () => {
    makeWholeForPrinting();
    expect(live()).toHaveLength(PIECES);
    scrollTo(0);
    expect(live()).toHaveLength(PIECES);
  });

  // The worker's pieces arrive as marked produced them; each goes through
  // the sanitiser on its way into the page, whichever way it goes live.
  const hostile = (index: number) =>
    `${pieceHtml(index)}<img src="x.png" onerror="alert(${index})"><script>alert(${index})</script><a href="javascript:alert(1)">link</a>`;
  it.each([
    ['near the view', () => {}],
    [
      'scrolled to and back',
      () => {
        scrollTo(12000);
        scrollTo(0);
        scrollTo(12000);
      },
    ],
    ['printed', () => makeWholeForPrinting()],
    [
      'copied',
      () => {
        const range = document.createRange();
        range.setStart(body.children[0], 0);
        range.setEnd(body.children[PIECES - 1], 0);
        document.getSelection()!.addRange(range);
        document.dispatchEvent(new Event('copy', { bubbles: true }));
        document.getSelection()!.removeAllRanges();
      },
    ],
  ] as const)('sanitises a converted piece when it is filled %s, and none before', (_case, goLive) => {
    const sanitizing = vi.spyOn(DOMPurify, 'sanitize');
    pieces.dispose();
    body.replaceChildren();
    pieces = new PieceWindow(body, scroller);
    pieces.add(pieceHtml(0), 400, true);
    for (let index = 1; index < PIECES; ++index) pieces.addConverted(hostile(index), 400);
    expect(sanitizing).not.toHaveBeenCalled();
    pieces.update();
    goLive();
    const filled = live().filter((index) => index > 0);
    expect(filled.length).toBeGreaterThan(0);
    // Each piece once, however often it is filled.
    const sanitised = sanitizing.mock.calls.map(([html]) => html);
    expect(new Set(sanitised).size).toBe(sanitised.length);
    for (const index of filled) expect(sanitised).toContain(hostile(index));
    for (const index of filled) expect(paragraph(index, 9)).toBeDefined();
    expect(body.querySelector('script, [onerror], a[href^="javascript"]')).toBeNull();
    expect(body.querySelectorAll('img')).toHaveLength(filled.length);
    sanitizing.mockRestore();
  });

  it('keeps the pieces a selection spans, and fills them all before a copy', () => {
    const range = document.createRange();
    range.setStart(paragraph(0, 2)!.firstChild!, 3);
    range.setEnd(body.children[PIECES - 1], 0);
    document.getSelection()!.addRange(range);
    scrollTo(15000);
    expect(live()).toContain(0);
    document.dispatchEvent(new Event('copy', { bubbles: true }));
    expect(live()).toHaveLength(PIECES);
    document.getSelection()!.removeAllRanges();
  });
});
