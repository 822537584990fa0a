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

  const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
  const decode = (buffer) => new TextDecoder('utf-8').decode(buffer);

  return { invoke, median, decode };
})();
