import { MOVE_WINDOW_ATTRIBUTE } from '../wireNames';

export interface TitlebarProps {
  fileName?: string;
  isSidebarCollapsed: boolean;
  onToggleSidebar: () => void;
}

export function windowTitle(fileName?: string): string {
  return fileName ? `Quillane - ${fileName}` : 'Quillane';
}

// Only the bar's own element carries the move-window attribute: a press on the
// toggle or the title text stays an ordinary press.
const MOVES_WINDOW = { [MOVE_WINDOW_ATTRIBUTE]: 'true' };

export function Titlebar({ fileName, isSidebarCollapsed, onToggleSidebar }: TitlebarProps) {
  return (
    <div className="titlebar" {...MOVES_WINDOW}>
      <button
        type="button"
        className={isSidebarCollapsed ? 'titlebar-toggle-btn collapsed' : 'titlebar-toggle-btn'}
        title={isSidebarCollapsed ? 'Show Sidebar' : 'Hide Sidebar'}
        onClick={onToggleSidebar}
      >
        <img src="/images/sidebar.png" alt="Toggle Sidebar" />
      </button>
      <span className="title-text">{windowTitle(fileName)}</span>
    </div>
  );
}
