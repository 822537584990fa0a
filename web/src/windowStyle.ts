// WindowStyle: the page's side of the window styling. Asks the shell once for
// the window's modern style (rounded corners, the window buttons in the page's
// title bar) and puts the buttons back at the same offsets after every resize
// of the window and every change of its title.

import { invoke, listen } from './bridge';
import { WINDOW_RESIZED } from './wireNames';

export interface WindowStyleOptions {
  cornerRadius?: number | null;
  offsetX?: number | null;
  offsetY?: number | null;
}

const WINDOW_LABEL = 'main';

// One window per page, so one set of options and one subscription for all callers.
let windowStyleOptions: WindowStyleOptions | null = null;
let resizeUnlisten: (() => void) | null = null;
// Subscriptions are made one after another, so that calls in quick succession
// still leave a single one.
let subscribing: Promise<void> = Promise.resolve();

function currentWindow() {
  return { label: WINDOW_LABEL, listeners: {} };
}

export async function enableModernWindowStyle(options?: WindowStyleOptions): Promise<void> {
  // Saved before anything is sent: title changes use the offsets even when the call fails.
  windowStyleOptions = options ?? {};
  try {
    await invoke('enable_modern_window_style', {
      windowLabel: WINDOW_LABEL,
      cornerRadius: options?.cornerRadius ?? 12,
      offsetX: options?.offsetX ?? 0,
      offsetY: options?.offsetY ?? 0,
    });
  } catch (error) {
    console.error('Failed to enable modern window style:', error);
    throw error;
  }
  subscribing = subscribing.then(setupResizeListener);
}

/** Never rejects; does nothing before the first enableModernWindowStyle. */
export async function repositionTrafficLights(): Promise<void> {
  const options = windowStyleOptions;
  if (options === null) return;
  try {
    await invoke('reposition_traffic_lights', {
      window: currentWindow(),
      offsetX: options.offsetX ?? 0,
      offsetY: options.offsetY ?? 0,
    });
  } catch (error) {
    console.error('Failed to reposition traffic lights:', error);
  }
}

async function setupResizeListener(): Promise<void> {
  resizeUnlisten?.();
  try {
    resizeUnlisten = await listen(WINDOW_RESIZED, () => void repositionTrafficLights(), WINDOW_LABEL);
  } catch (error) {
    console.error('Failed to setup resize listener:', error);
  }
}
