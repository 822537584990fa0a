import { useEffect, useRef } from 'react';
import { setWindowTitle } from '../native';
import { enableModernWindowStyle, repositionTrafficLights } from '../windowStyle';
import { MOVE_WINDOW_ATTRIBUTE } from '../wireNames';

export interface TitlebarProps {
  fileName?: string;
  isSidebarCollapsed: boolean;
  onToggleSidebar: () => void;
}

export function windowTitle(fileName?: string): string {
  return fileName ? `Quillane - ${fileName}` : 'Quillane';
}

/**
 * The window's side of the title bar: the modern style, asked for once for
 * the page's life (also under the development double mount), and the
 * window's title, which follows the shown document's name.
 */
export function useWindowChrome(fileName: string | undefined) {
  const styled = useRef(false);
  useEffect(() => {
    if (styled.current) return;
    styled.current = true;
    // Not waited for; a failure has already been written to the console.
    enableModernWindowStyle({ cornerRadius: 12, offsetX: -8, offsetY: -4 }).catch(() => {});
  }, []);
  useEffect(() => {
    // The new title may have moved the window buttons; repositioning never rejects.
    setWindowTitle(windowTitle(fileName))
      .then(repositionTrafficLights)
      .catch((error) => console.error('❌ Error setting the window title:', error));
  }, [fileName]);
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
