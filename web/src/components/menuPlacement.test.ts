import { describe, expect, it } from 'vitest';
import { placeMenu, pointAnchor, type Anchor } from './menuPlacement';

const WINDOW = { width: 700, height: 500 };
const MENU = { width: 200, height: 180 };
// The document menu's button: 32 px square at the right end of its bar.
const BUTTON: Anchor = { left: 652, top: 45, right: 684, bottom: 77 };

describe('placeMenu', () => {
  it.each([
    ['at the pointer where there is room', pointAnchor(100, 100), { left: 100, top: 100 }],
    ['above the pointer near the bottom edge', pointAnchor(100, 450), { left: 100, top: 270 }],
    ['left of the pointer near the right edge', pointAnchor(600, 100), { left: 400, top: 100 }],
    ['above and to the left in the bottom right corner', pointAnchor(690, 490), { left: 490, top: 310 }],
    // Room on neither side: as near the pointer as the window allows, 4 px
    // from its edge.
    [
      'pushed up from the bottom edge where neither side has room',
      pointAnchor(100, 170),
      { left: 100, top: 116 },
      { width: 700, height: 300 },
    ],
  ])('a context menu: %s', (_case, anchor, expected, window = WINDOW) => {
    expect(placeMenu(anchor, MENU, window, { align: 'start' })).toEqual(expected);
  });

  it.each([
    ['under the button, right edges aligned', BUTTON, WINDOW, { left: 484, top: 81 }],
    [
      'above the button in a short window',
      { ...BUTTON, top: 245, bottom: 277 },
      { width: 700, height: 300 },
      { left: 484, top: 61 },
    ],
    [
      'rightwards from the button where the left has no room',
      { left: 20, top: 45, right: 52, bottom: 77 },
      WINDOW,
      { left: 20, top: 81 },
    ],
  ])('a drop-down: %s', (_case, anchor, window, expected) => {
    expect(placeMenu(anchor, MENU, window, { align: 'end', gap: 4 })).toEqual(expected);
  });

  it('a menu larger than the window starts at its top left corner', () => {
    expect(placeMenu(pointAnchor(300, 200), { width: 900, height: 600 }, WINDOW, { align: 'start' })).toEqual({
      left: 4,
      top: 4,
    });
  });
});
