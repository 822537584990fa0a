import { useEffect, useState } from 'react';

/**
 * The open context menu of a list, if any: what it was opened for and where.
 * Any press outside the menu closes it, a right click on another row included:
 * its press closes this menu before its right click opens the next one. So
 * does Escape.
 */
export function useContextMenu<T>() {
  const [menu, setMenu] = useState<(T & { x: number; y: number }) | null>(null);

  useEffect(() => {
    const onPress = (e: globalThis.MouseEvent) => {
      if (e.target instanceof Element && e.target.closest('.context-menu')) return;
      setMenu(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setMenu(null);
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, []);

  return [menu, setMenu] as const;
}
