// Where a menu goes so that all of it lies inside the window: on its preferred
// side of what opened it, on the other side where the preferred one has no
// room, and pushed inside the window where neither has.

import { useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';

/** What the menu opens from, in viewport pixels; a pointer is a rectangle of no size. */
export interface Anchor {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface MenuPlacement {
  left: number;
  top: number;
}

/**
 * `start`: the menu's left edge at the anchor's left, growing rightwards (a
 * context menu at the pointer); `end`: its right edge at the anchor's right,
 * growing leftwards (a drop-down under a button at the right of a bar).
 * `gap` lies between the anchor and the menu, above or below it.
 */
export interface PlacementRule {
  align: 'start' | 'end';
  gap?: number;
}

// A menu never touches the window's edge.
export const WINDOW_MARGIN = 4;

function along(preferred: number, flipped: number, length: number, room: number): number {
  const fits = (start: number) => start >= WINDOW_MARGIN && start + length <= room - WINDOW_MARGIN;
  if (fits(preferred)) return preferred;
  if (fits(flipped)) return flipped;
  // Neither side has room: as far inside as the window allows, the start
  // edge first when the menu is larger than the window.
  return Math.max(WINDOW_MARGIN, Math.min(preferred, room - WINDOW_MARGIN - length));
}

export function placeMenu(anchor: Anchor, menu: Size, window: Size, rule: PlacementRule): MenuPlacement {
  const gap = rule.gap ?? 0;
  const [right, left] = [anchor.left, anchor.right - menu.width];
  const [preferredX, flippedX] = rule.align === 'start' ? [right, left] : [left, right];
  return {
    left: along(preferredX, flippedX, menu.width, window.width),
    top: along(anchor.bottom + gap, anchor.top - gap - menu.height, menu.height, window.height),
  };
}

export const pointAnchor = (x: number, y: number): Anchor => ({ left: x, top: y, right: x, bottom: y });

/**
 * Places the menu in `menu` before it is painted, after every render (what
 * it holds and what it opens from may have changed) and when the window
 * changes size while it is open. The first render shows the menu where its
 * style sheet puts it, which is where it is measured.
 */
export function useMenuPlacement(
  menu: RefObject<HTMLElement | null>,
  anchorOf: () => Anchor | null,
  rule: PlacementRule,
): CSSProperties | undefined {
  const [placed, setPlaced] = useState<MenuPlacement | null>(null);
  const place = useRef(() => {});
  place.current = () => {
    const element = menu.current;
    const anchor = anchorOf();
    if (!element || !anchor) return;
    const root = document.documentElement;
    const at = placeMenu(
      anchor,
      { width: element.offsetWidth, height: element.offsetHeight },
      { width: root.clientWidth || window.innerWidth, height: root.clientHeight || window.innerHeight },
      rule,
    );
    setPlaced((before) => (before && before.left === at.left && before.top === at.top ? before : at));
  };
  useLayoutEffect(() => place.current());
  useLayoutEffect(() => {
    const onResize = () => place.current();
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return placed ? { position: 'fixed', left: `${placed.left}px`, top: `${placed.top}px`, right: 'auto' } : undefined;
}
