import { useEffect, useRef, useState, type ReactNode, type MouseEvent as ReactMouseEvent } from 'react';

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

  useEffect(() => {
    if (!isDragging) return;
    const end = () => setIsDragging(false);
    const onMove = (e: MouseEvent) => {
      // A release outside the window never reaches the page; the first move
      // without a button held tells that the drag is over.
      if (e.buttons === 0) {
        end();
        return;
      }
      const element = container.current;
      if (!element) return;
      // Widths outside the limits are skipped, not clamped: the pane keeps the
      // last width that lay within them.
      const width = e.clientX - element.getBoundingClientRect().left;
      if (width >= minWidth && width <= maxWidth) setLeftWidth(width);
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', end);
    window.addEventListener('blur', end);
    styleBodyForDrag(true);
    return () => {
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', end);
      window.removeEventListener('blur', end);
      styleBodyForDrag(false);
    };
  }, [isDragging, minWidth, maxWidth]);

  const startDrag = (e: ReactMouseEvent) => {
    if (isLeftCollapsed) return;
    e.preventDefault();
    setIsDragging(true);
  };

  const containerClass = isLeftCollapsed ? 'resizable-container left-collapsed' : 'resizable-container';
  const dividerClass = ['resizable-divider', isDragging && 'dragging', isLeftCollapsed && 'hidden'].filter(Boolean).join(' ');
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
