// Timing code that runs inside the web view, the same text for the program and
// for the baseline window. Sent through WebDriver as a function body prefix;
// `bench` is what the benchmark scripts call.
const bench = (() => {
  // The program's own bridge client; over the baseline's handler, the same
  // call shape, with bytes fetched from the one-time channel the reply names.
  const invoke =
    window.__QUILLANE_BRIDGE__?.call ??
    ((cmd, args) =>
      window.webkit.messageHandlers.quillane.postMessage(JSON.stringify({ cmd, args: args ?? {} })).then((reply) => {
        const envelope = JSON.parse(reply);
        if (envelope.ok === true && typeof envelope.channel === 'string')
          return fetch('/__quillane/channel/' + encodeURIComponent(envelope.channel)).then((r) => r.arrayBuffer());
        if (envelope.ok === true) return envelope.value ?? null;
        throw envelope.error;
      }));

  // A whole file as the program answers it: a large one's start in the reply,
  // then its rest in ranges of the version the start came from (the page's
  // own read, web/src/native.ts, decodes each range as it comes).
  const readFile = async (path) => {
    const first = await invoke('plugin:fs|read_text_file', { path });
    if (typeof first?.stamp !== 'string') return first;
    const whole = new Uint8Array(first.size);
    whole.set(first.start);
    const range = 1 << 20;
    for (let from = first.start.byteLength; from < first.size; from += range) {
      const length = Math.min(range, first.size - from);
      const args = { path, from, length, stamp: first.stamp };
      whole.set(new Uint8Array(await invoke('plugin:fs|read_text_file', args)), from);
    }
    return whole.buffer;
  };

  const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
  const decode = (buffer) => new TextDecoder('utf-8').decode(buffer);

  return { invoke, readFile, median, decode };
})();
