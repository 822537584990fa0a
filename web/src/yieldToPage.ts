/** Hands the main thread back to the page for input and painting, without the clamping of nested timers. */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/**
 * Resolves once the page has painted its next frame, or after `atMost`
 * milliseconds: a hidden page paints no frames.
 */
export function afterNextPaint(atMost = 100): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, atMost);
    requestAnimationFrame(
      () =>
        void yieldToPage().then(() => {
          clearTimeout(timer);
          resolve();
        }),
    );
  });
}
