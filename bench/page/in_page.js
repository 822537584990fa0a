// Timing code that runs inside the web view, the same text for the program and
// for the baseline window. Sent through WebDriver as a function body prefix;
// `bench` is what the benchmark scripts call.
const bench = (() => {
  // The program's own bridge client; over the baseline's handler, the same
  // call shape, bytes fetched from the one-time channel the reply names. A binary reply is told by
  // its tag: it may come from another realm than this script's ArrayBuffer.
  const isArrayBuffer = (value) => Object.prototype.toString.call(value) === '[object ArrayBuffer]';
  const invoke =
    window.__QUILLANE_INTERNALS__?.invoke ??
    ((cmd, args) =>
      window.webkit.messageHandlers.quillane.postMessage(JSON.stringify({ cmd, args: args ?? {} })).then((reply) => {
        if (isArrayBuffer(reply)) return reply;
        const envelope = JSON.parse(reply);
        if (envelope.ok === true && typeof envelope.channel === 'string')
          return fetch('/__quillane/channel/' + encodeURIComponent(envelope.channel)).then((r) => r.arrayBuffer());
        if (envelope.ok === true) return envelope.value ?? null;
        throw envelope.error;
      }));

  // performance.now() moves in whole milliseconds here. A call started right
  // on a tick of that clock, followed by counting loop turns up to the next
  // tick, is known to a few microseconds: the turns of the whole millisecond
  // after that tick tell what one turn is worth at that moment.
  const tick = () => {
    const start = performance.now();
    let now;
    while ((now = performance.now()) === start);
    return now;
  };
  const turnsToTick = () => {
    const start = performance.now();
    let turns = 0;
    let now;
    while ((now = performance.now()) === start) ++turns;
    return { turns, at: now };
  };
  const fine = async (action) => {
    const started = tick();
    await action();
    const rest = turnsToTick();
    const whole = turnsToTick();
    return rest.at - started - rest.turns / Math.max(1, whole.turns);
  };

  const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
  const percentile = (values, p) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
  };
  const decode = (buffer) => new TextDecoder('utf-8').decode(buffer);

  return { invoke, fine, median, percentile, decode };
})();
