import { useEffect, useState } from 'react';

/**
 * The open context menu of a list, if any: what it was opened for and where.
 * Any press outside the menu closes it, a right click on another row included:
 * its press closes this menu before its right click opens the next one.
 */
export function useContextMenu<T>() {
  const [menu, setMenu] = useState<(T & { x: number; y: number }) | null>(null);

  useEffect(() => {
    const onPress = (e: globalThis.MouseEvent) => {
      if (e.target instanceof Element && e.target.closest('.context-menu')) return;
      setMenu(null);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, []);

  return [menu, setMenu] as const;
}
