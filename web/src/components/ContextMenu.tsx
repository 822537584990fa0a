import { useRef, type MouseEvent, type ReactNode } from 'react';
import { pointAnchor, useMenuPlacement } from './menuPlacement';

// Clicks and right clicks inside the menu stay inside it, so the page's
// background rule never sees them and the web view shows no menu of its own.
const keepInside = (e: MouseEvent) => e.stopPropagation();
const noNativeMenu = (e: MouseEvent) => {
  e.preventDefault();
  e.stopPropagation();
};

/** A context menu opened at the pointer (`x`, `y`), kept inside the window. */
export function ContextMenu({ x, y, children }: { x: number; y: number; children: ReactNode }) {
  const menu = useRef<HTMLDivElement>(null);
  const placed = useMenuPlacement(menu, () => pointAnchor(x, y), { align: 'start' });
  return (
    <div
      ref={menu}
      className="context-menu"
      style={placed ?? { left: `${x}px`, top: `${y}px` }}
      onClick={keepInside}
      onContextMenu={noNativeMenu}
    >
      {children}
    </div>
  );
}
