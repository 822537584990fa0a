import type { ReactNode } from 'react';

export interface ResizableSplitProps {
  children: [ReactNode, ReactNode];
  defaultWidth?: number;
  minWidth?: number;
  maxWidth?: number;
  isLeftCollapsed?: boolean;
}

// The divider's drag (between minWidth and maxWidth) is built with a later
// change; for now the left pane keeps its default width.
export function ResizableSplit({ children, defaultWidth = 280, isLeftCollapsed = false }: ResizableSplitProps) {
  const [left, right] = children;
  return (
    <div className={isLeftCollapsed ? 'resizable-container left-collapsed' : 'resizable-container'}>
      <div className="resizable-left" style={{ width: isLeftCollapsed ? '0px' : `${defaultWidth}px` }}>
        {left}
      </div>
      <div className={isLeftCollapsed ? 'resizable-divider hidden' : 'resizable-divider'} />
      <div className="resizable-right">{right}</div>
    </div>
  );
}
