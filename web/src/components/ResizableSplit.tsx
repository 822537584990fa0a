import { useEffect, useRef, useState, type ReactNode, type MouseEvent as ReactMouseEvent } from 'react';

/** The width a drag asks for, held within the limits however far the pointer went. */
export function clampWidth(candidate: number, minWidth: number, maxWidth: number): number {
  return Math.min(maxWidth, Math.max(minWidth, candidate));
}

// A press that travels this far before its release is a drag of the divider,
// not a click on it.
const DRAG_DISTANCE = 3;

// The click that ends a drag is the resize's own: it must not reach the
// page's background rule. It is dispatched right after the release, in the
// same turn, so it is caught within that turn or not at all.
function swallowNextClick() {
  const swallow = (e: Event) => {
    e.stopPropagation();
    e.preventDefault();
    done();
  };
  const done = () => window.removeEventListener('click', swallow, true);
  window.addEventListener('click', swallow, true);
  setTimeout(done, 0);
}

export interface ResizableSplitProps {
  children: [ReactNode, ReactNode];
  defaultWidth?: number;
  minWidth?: number;
  maxWidth?: number;
  isLeftCollapsed?: boolean;
}

// The body carries the resize cursor and suppresses selection during a drag so
// that both hold wherever the pointer goes, not only over the divider.
function styleBodyForDrag(dragging: boolean) {
  const body = document.body.style;
  body.cursor = dragging ? 'col-resize' : '';
  body.setProperty('user-select', dragging ? 'none' : '');
  body.setProperty('-webkit-user-select', dragging ? 'none' : '');
}

export function ResizableSplit({
  children,
  defaultWidth = 280,
  minWidth = 200,
  maxWidth = 500,
  isLeftCollapsed = false,
}: ResizableSplitProps) {
  const [left, right] = children;
  const [leftWidth, setLeftWidth] = useState(defaultWidth);
  const [isDragging, setIsDragging] = useState(false);
  const container = useRef<HTMLDivElement>(null);
  const pressX = useRef(0);
  const moved = useRef(false);

  useEffect(() => {
    if (!isDragging) return;
    const end = () => setIsDragging(false);
    const release = () => {
      if (moved.current) swallowNextClick();
      end();
    };
    const onMove = (e: MouseEvent) => {
      // A release outside the window never reaches the page; the first move
      // without a button held tells that the drag is over.
      if (e.buttons === 0) {
        end();
        return;
      }
      if (Math.abs(e.clientX - pressX.current) >= DRAG_DISTANCE) moved.current = true;
      const element = container.current;
      if (!element) return;
      // A fast pointer skips past the limits between two moves; the pane
      // still ends at the limit it passed.
      setLeftWidth(clampWidth(e.clientX - element.getBoundingClientRect().left, minWidth, maxWidth));
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', release);
    window.addEventListener('blur', end);
    styleBodyForDrag(true);
    return () => {
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', release);
      window.removeEventListener('blur', end);
      styleBodyForDrag(false);
    };
  }, [isDragging, minWidth, maxWidth]);

  const startDrag = (e: ReactMouseEvent) => {
    if (isLeftCollapsed) return;
    e.preventDefault();
    pressX.current = e.clientX;
    moved.current = false;
    setIsDragging(true);
  };

  const containerClass = isLeftCollapsed ? 'resizable-container left-collapsed' : 'resizable-container';
  const dividerClass = ['resizable-divider', isDragging && 'dragging', isLeftCollapsed && 'hidden']
    .filter(Boolean)
    .join(' ');
  return (
    <div ref={container} className={containerClass}>
      <div className="resizable-left" style={{ width: isLeftCollapsed ? '0px' : `${leftWidth}px` }}>
        {left}
      </div>
      <div className={dividerClass} onMouseDown={startDrag} />
      <div className="resizable-right">{right}</div>
    </div>
  );
}
