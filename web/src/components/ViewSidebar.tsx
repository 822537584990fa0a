import type { ReactNode } from 'react';
import type { ViewMode } from '../types';
import { ClockIcon, DatabaseIcon, InfoIcon } from './icons';

export interface ViewSidebarProps {
  viewMode: ViewMode;
  onViewModeChange: (mode: ViewMode) => void;
  onShowInfo?: () => void;
}

export function ViewSidebar({ viewMode, onViewModeChange, onShowInfo }: ViewSidebarProps) {
  const viewButton = (mode: ViewMode, label: string, icon: ReactNode) => (
    <button
      type="button"
      className={viewMode === mode ? 'sidebar-btn active' : 'sidebar-btn'}
      data-tooltip={label}
      aria-label={label}
      onClick={() => onViewModeChange(mode)}
    >
      {icon}
    </button>
  );
  return (
    <aside className="view-sidebar">
      <div className="sidebar-top-buttons">
        {viewButton('database', 'Database', <DatabaseIcon className="sidebar-icon" />)}
        {viewButton('recent', 'Recent Files', <ClockIcon className="sidebar-icon" />)}
      </div>
      <div className="sidebar-bottom-buttons">
        <button
          type="button"
          className="sidebar-btn"
          data-tooltip="About"
          aria-label="About"
          onClick={() => onShowInfo?.()}
        >
          <InfoIcon className="sidebar-icon" />
        </button>
      </div>
    </aside>
  );
}
