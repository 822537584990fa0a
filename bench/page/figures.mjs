// Measures one figure and writes it as JSON:  node figures.mjs FIGURE OUT.json
// FIGURE is startup, bridge, read, inserts, library, document or import. Run each under
// its own `xvfb-run -a dbus-run-session` (bench/run does); every program launch
// gets a fresh HOME and XDG folders.

import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  Session,
  baselinePath,
  benchDir,
  buildDir,
  freshProfile,
  median,
  memoryOf,
  native,
  percentile,
  programPath,
  repoDir,
} from './shared.mjs';

const inPage = readFileSync(join(benchDir, 'page/in_page.js'), 'utf8');
const page = (session, script, ...args) => session.run(`${inPage}\n${script}`, ...args);
const log = (text) => process.stderr.write(`${text}\n`);

// The program's page is settled once its first tree save pass has written.
const settled = async (session) => {
  await session.waitForLine('✅ Tree data saved to database');
  await new Promise((done) => setTimeout(done, 300));
};

// ---- 1. start-up ----------------------------------------------------------------

function timeToFirstMessage(binary, args) {
  const profile = freshProfile();
  const stamp = join(buildDir, 'bench/startup/quillane_exec_stamp');
  const probe = join(buildDir, 'bench/startup/libquillane_message_probe.so');
  return new Promise((resolveTime, reject) => {
    const child = spawn('dbus-run-session', ['--', stamp, probe, binary, ...args], {
      env: { ...process.env, ...profile.env, NO_AT_BRIDGE: '1', QUILLANE_BENCH_MARKS: '1' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let errors = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk) => (errors += chunk));
    const timer = setTimeout(() => child.kill('SIGKILL'), 60_000);
    child.on('exit', async () => {
      clearTimeout(timer);
      // The web process ends a moment after its program; let it go first.
      await new Promise((done) => setTimeout(done, 500));
      profile.dispose();
      const exec = /quillane-bench exec (\d+)/.exec(errors)?.[1];
      const first = /quillane-bench first-message (\d+)/.exec(errors)?.[1];
      if (!exec || !first) return reject(new Error(`${binary}: no first page message\n${errors}`));
      const since = (ns) => Number(BigInt(ns) - BigInt(exec)) / 1e6;
      resolveTime({ total: since(first), marks: startMarks(errors, since) });
    });
  });
}

// The steps of a start that the program and the bare window share, in ms
// since exec, each at its first occurrence (the message probe stamps them).
// The page's own files are named by their role, since their names carry a
// content hash.
function startMarks(errors, since) {
  const role = (detail) =>
    detail
      .replace(/^\/assets\/index-[^/]*\.js$/, 'main script')
      .replace(/^\/assets\/index-[^/]*\.css$/, 'style sheet')
      .replace(/^\/index\.html$/, 'index.html');
  const marks = {};
  for (const [, ns, step, detail] of errors.matchAll(/^quillane-bench mark (\d+) (\S+)(?: (.*))?$/gm)) {
    const name = detail ? `${step} ${role(detail)}` : step;
    marks[name] ??= since(ns);
  }
  return marks;
}

async function startup() {
  const dist = join(buildDir, 'dist');
  const variants = {
    program: [programPath, []],
    baseline: [baselinePath, []],
    baseline_sandbox: [baselinePath, ['--sandbox']],
    baseline_sandbox_page: [baselinePath, ['--sandbox', '--page', dist]],
  };
  const samples = Object.fromEntries(Object.keys(variants).map((name) => [name, []]));
  const marks = Object.fromEntries(Object.keys(variants).map((name) => [name, {}]));
  // The page's part of each start, from its document served to its first
  // message, taken within one start: the web process's own start varies by
  // hundreds of ms on a busy machine and would drown a change of the page.
  const pageParts = Object.fromEntries(Object.keys(variants).map((name) => [name, []]));
  for (let round = 0; round < 10; ++round) {
    // Interleaved, so that a noisy moment of the machine hits every variant.
    for (const [name, [binary, args]] of Object.entries(variants)) {
      const start = await timeToFirstMessage(binary, args);
      samples[name].push(start.total);
      const served = start.marks['served index.html'];
      if (typeof served === 'number') pageParts[name].push(start.total - served);
      for (const [step, at] of Object.entries(start.marks)) (marks[name][step] ??= []).push(at);
    }
    log(`  start-up round ${round + 1}/10`);
  }
  const result = Object.fromEntries(
    Object.entries(samples).map(([name, values]) => [
      name,
      {
        median_ms: median(values),
        values,
        steps: Object.fromEntries(Object.entries(marks[name]).map(([step, at]) => [step, median(at)])),
        page_part_ms: pageParts[name].length ? median(pageParts[name]) : null,
      },
    ]),
  );
  result.breakdown = await startupBreakdown(5);
  return result;
}

// What the page reports of its own start: navigation timing, paint timing and
// the main script's marks (its first module starts, its last module has run,
// the fonts have loaded). The web view keeps no resource timing for the app's
// own scheme, so a script's fetch counts with its parsing.
const TIMING_SCRIPT = `
  const navigation = performance.getEntriesByType('navigation')[0];
  const mark = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;
  const paint = performance.getEntriesByType('paint').map((p) => ({ name: p.name, at: p.startTime }));
  return {
    origin: performance.timeOrigin,
    documentEnd: navigation.responseEnd,
    domInteractive: navigation.domInteractive,
    scriptStart: mark('quillane:script-start'),
    scriptEnd: mark('quillane:script-end'),
    fontsLoaded: mark('quillane:fonts-loaded'),
    paint,
  };`;

// One start of the program under WebDriver, every moment placed on one clock:
// milliseconds since the program's exec. The exec stamp gives the monotonic
// and the wall clock at exec; the page's clock counts from a wall-clock
// origin; the message probe stamps the first page message (the page mounted)
// on the monotonic clock; console lines carry their arrival time.
async function startupTimeline() {
  const profile = freshProfile();
  const arrivals = join(profile.root, 'arrivals');
  const session = await Session.start({ binary: programPath, profile, arrivals });
  try {
    await settled(session);
    const page = await session.run(TIMING_SCRIPT);
    const stamp = session.lines.map((line) => /quillane-bench exec (\d+) (\d+)/.exec(line.text)).find(Boolean);
    if (!stamp) throw new Error('no exec stamp');
    const execMono = Number(stamp[1]) / 1e6;
    const execWall = Number(stamp[2]) / 1e6;
    const fromPage = (at) => (at === null || at === undefined ? null : page.origin + at - execWall);
    const firstMessage = Number(readFileSync(arrivals).readBigInt64LE(0)) / 1e6 - execMono;
    const line = (text) => session.lines.find((l) => l.text.includes(text))?.at - execMono;
    return {
      navigation_start: fromPage(0),
      document_received: fromPage(page.documentEnd),
      script_start: fromPage(page.scriptStart),
      script_end: fromPage(page.scriptEnd),
      mounted: firstMessage,
      first_paint: fromPage(page.paint.find((p) => p.name === 'first-contentful-paint')?.at ?? page.paint[0]?.at),
      database_open: line('✅ Database initialized'),
      library_loaded: line('✅ Recent files loaded from database'),
      fonts_loaded: fromPage(page.fontsLoaded),
    };
  } finally {
    await session.close();
  }
}

async function startupBreakdown(runs) {
  const timelines = [];
  for (let run = 0; run < runs; ++run) timelines.push(await startupTimeline());
  log('  start-up breakdown done');
  const at = (key) => {
    const values = timelines.map((t) => t[key]).filter((v) => typeof v === 'number' && Number.isFinite(v));
    return values.length ? median(values) : null;
  };
  return Object.fromEntries(
    Object.keys(timelines[0])
      .map((key) => [key, at(key)])
      .concat([['timelines', timelines]]),
  );
}

// ---- 2. bridge --------------------------------------------------------------------

// The name the build gave the command call among the main script's exports,
// which also carry what the page's other chunks share with it: the one that
// the database chunk imports.
function invokeExportName() {
  const assets = join(buildDir, 'dist/assets');
  const db = readdirSync(assets).find((name) => /^db-.*\.js$/.test(name));
  const imported =
    db && /import\s*\{([^}]*)\}\s*from\s*["']\.\/index-[^"']*\.js["']/.exec(readFileSync(join(assets, db), 'utf8'));
  const names = imported?.[1].split(',').map((spec) => spec.trim().split(/\s+as\s+/)[0]);
  if (names?.length !== 1)
    throw new Error('the database chunk does not import the command call alone from the main script');
  return names[0];
}

// One round of no-op calls in one way of calling: `sequential` calls one after
// another, then `pipelined` sent without waiting; answers the calls per second
// of the pipelined part. The ways: "raw" posts the message text itself and
// reads the envelope (what a bare WebKit page does), "call" goes through the
// page script's bridge object, "invoke" through the page's own client
// (bridge.ts, reached through the main script's exports).
const BRIDGE_SCRIPT = `
  const [how, sequential, pipelined, invokeName] = arguments;
  let call;
  if (how === 'raw') {
    const handler = window.webkit.messageHandlers.quillane;
    call = () => handler.postMessage(JSON.stringify({ cmd: 'plugin:app|version', args: {} })).then((reply) => {
      const envelope = JSON.parse(reply);
      if (envelope.ok !== true) throw envelope.error;
      return envelope.value ?? null;
    });
  } else if (how === 'invoke') {
    const main = await import(document.querySelector('script[type="module"]').src);
    const invoke = main[invokeName];
    call = () => invoke('plugin:app|version');
  } else {
    call = () => bench.invoke('plugin:app|version');
  }
  for (let i = 0; i < sequential; ++i) await call();
  const start = performance.now();
  const calls = [];
  for (let i = 0; i < pipelined; ++i) calls.push(call());
  await Promise.all(calls);
  return pipelined / ((performance.now() - start) / 1000);`;

// The WebKit round trip without the program (bare, and in the web process
// sandbox that the program uses) beside the program called three ways. All
// sessions run side by side and take their rounds in turn, so that a noisy
// moment of the machine hits every variant.
async function bridge() {
  const [sequential, pipelined, rounds, warmup] = [2000, 20000, 7, 500];
  const invokeName = invokeExportName();
  const variants = [
    { name: 'baseline', binary: baselinePath, args: [], how: 'raw' },
    { name: 'baseline_sandbox', binary: baselinePath, args: ['--sandbox'], how: 'raw' },
    { name: 'program_raw', binary: programPath, how: 'raw', session: 'program' },
    { name: 'program', binary: programPath, how: 'call', session: 'program' },
    { name: 'program_invoke', binary: programPath, how: 'invoke', session: 'program' },
  ];
  const sessions = new Map();
  const result = {};
  try {
    for (const variant of variants) {
      const key = variant.session ?? variant.name;
      if (!sessions.has(key)) {
        const profile = freshProfile();
        const arrivals = join(profile.root, 'arrivals');
        const session = await Session.start({ binary: variant.binary, args: variant.args, profile, arrivals });
        if (variant.binary === programPath) await settled(session);
        sessions.set(key, { session, arrivals });
      }
      variant.run = sessions.get(key);
      result[variant.name] = { medians: [], p99s: [], perSecond: [] };
    }
    for (let round = -1; round < rounds; ++round) {
      for (const variant of variants) {
        const { session, arrivals } = variant.run;
        // A round's calls are the messages that arrive while it runs.
        const before = readFileSync(arrivals).length / 8;
        const perSecond = await page(
          session,
          BRIDGE_SCRIPT,
          variant.how,
          round < 0 ? warmup : sequential,
          pipelined,
          invokeName,
        );
        if (round < 0) continue;
        const raw = readFileSync(arrivals);
        const arrived = [];
        for (let at = before * 8; at < before * 8 + sequential * 8; at += 8)
          arrived.push(Number(raw.readBigInt64LE(at)) / 1e6);
        if (raw.length / 8 - before < sequential + pipelined)
          throw new Error(`${variant.name}: ${raw.length / 8 - before} messages, expected ${sequential + pipelined}`);
        const gaps = [];
        for (let i = 1; i < arrived.length; ++i) gaps.push(arrived[i] - arrived[i - 1]);
        const own = result[variant.name];
        own.medians.push(median(gaps));
        own.p99s.push(percentile(gaps, 99));
        own.perSecond.push(perSecond);
      }
      if (round >= 0) log(`  bridge round ${round + 1}/${rounds}`);
    }
  } finally {
    for (const { session } of sessions.values()) await session.close();
  }
  for (const own of Object.values(result)) {
    Object.assign(own, { median_ms: median(own.medians), p99_ms: median(own.p99s), per_second: median(own.perSecond) });
  }
  // The native half of a call, part by part, in one process.
  result.native_parts = JSON.parse(
    spawnSync(join(buildDir, 'bench/bridge/quillane_bridge_bench'), [], { encoding: 'utf8' }).stdout,
  );
  return result;
}

// ---- 3. reading a 10 MB document --------------------------------------------------------

const READ_SCRIPT = `
  const [path, runs] = arguments;
  const samples = [];
  for (let i = 0; i <= runs; ++i) {
    const start = performance.now();
    const buffer = await bench.readFile(path);
    const arrived = performance.now();
    const text = bench.decode(buffer);
    const end = performance.now();
    if (text.length < 1000000) throw new Error('short read: ' + text.length);
    if (i > 0) samples.push({ total: end - start, invoke: arrived - start, decode: end - arrived });
  }
  const pick = (key) => bench.median(samples.map((s) => s[key]));
  return { total_ms: pick('total'), invoke_ms: pick('invoke'), decode_ms: pick('decode') };`;

async function read() {
  const profile = freshProfile();
  const documentPath = join(profile.root, 'home/large.md');
  native('markdown', documentPath, 10_000_000);
  const result = {};
  try {
    for (const [name, binary] of [
      ['program', programPath],
      ['baseline', baselinePath],
    ]) {
      const session = await Session.start({ binary });
      try {
        if (binary === programPath) await settled(session);
        result[name] = await page(session, READ_SCRIPT, documentPath, 9);
      } finally {
        await session.close();
      }
    }
    result.native = native('read', documentPath, 9);
  } finally {
    profile.dispose();
  }
  return result;
}

// ---- 4. 10,000 upserts in one transaction --------------------------------------------------

const INSERT_SCRIPT = `
  const [runs] = arguments;
  const INSERT = 'INSERT OR REPLACE INTO tree_nodes (id, name, type, parent_id, file_path, content, source_path, position, updated_at)\\n' +
    "         VALUES ($1, $2, $3, $4, $5, $6, $7, $8, strftime('%s', 'now'))";
  // The rows of the native baseline (insert_rows in native_bench.cpp).
  const rows = [];
  for (let i = 0; i < 10000; ++i) {
    const folder = 10 * i + 1 < 10000;
    const id = 'node-' + i;
    rows.push([id, folder ? 'Folder ' + i : id + '.md', folder ? 'folder' : 'file', i === 0 ? null : 'node-' + Math.floor((i - 1) / 10),
      folder ? null : '/home/reader/notes/' + id + '.md', null, null, i === 0 ? 0 : (i - 1) % 10]);
  }
  const db = await bench.invoke('plugin:sql|load', { db: 'sqlite:quillane.db' });
  const execute = (query, values = []) => bench.invoke('plugin:sql|execute', { db, query, values });
  const empty = async () => {
    await execute('BEGIN IMMEDIATE');
    await execute('UPDATE tree_nodes SET parent_id = NULL');
    await execute('DELETE FROM tree_nodes');
    await execute('COMMIT');
  };
  const pipelined = [], oneByOne = [];
  for (let run = 0; run < runs; ++run) {
    await empty();
    let start = performance.now();
    const sent = [execute('BEGIN')];
    for (const values of rows) sent.push(execute(INSERT, values));
    sent.push(execute('COMMIT'));
    await Promise.all(sent);
    pipelined.push(performance.now() - start);

    await empty();
    start = performance.now();
    await execute('BEGIN');
    for (const values of rows) await execute(INSERT, values);
    await execute('COMMIT');
    oneByOne.push(performance.now() - start);
  }
  const [[{ count }]] = [await bench.invoke('plugin:sql|select', { db, query: 'SELECT count(*) AS count FROM tree_nodes', values: [] })];
  if (count !== 10000) throw new Error('rows written: ' + count);
  return { pipelined_ms: bench.median(pipelined), one_by_one_ms: bench.median(oneByOne) };`;

async function inserts() {
  const session = await Session.start({ binary: programPath });
  let program;
  try {
    await settled(session);
    program = await page(session, INSERT_SCRIPT, 5);
  } finally {
    await session.close();
  }
  return { program, native: native('inserts', 5) };
}

// ---- 5. libraries: load at start and one save pass ----------------------------------------

async function library() {
  const result = {};
  for (const shape of ['flat', 'nested']) {
    for (const count of [1000, 10000]) {
      const loads = [];
      const saves = [];
      for (let run = 0; run < 5; ++run) {
        const profile = freshProfile();
        native('library-db', profile.env.XDG_CONFIG_HOME, shape, count);
        const session = await Session.start({ binary: programPath, profile, direct: true });
        try {
          const at = async (text) => (await session.waitForLine(text)).at;
          const saved = await at('✅ Tree data saved to database');
          const initialized = await at('✅ Database initialized');
          const loaded = await at('✅ Tree data loaded from database');
          const recent = await at('✅ Recent files loaded from database');
          const failures = session.lines.filter((line) => line.text.includes('❌'));
          if (failures.length) throw new Error(failures.map((line) => line.text).join('\n'));
          loads.push(loaded - initialized);
          saves.push(saved - recent);
        } finally {
          await session.close();
        }
      }
      const direct = native('library', shape, count, 5);
      result[`${shape}_${count}`] = {
        program: { load_ms: median(loads), save_ms: median(saves), loads, saves },
        native: direct,
      };
      log(`  library ${shape} ${count} done`);
    }
  }
  return result;
}

// ---- 5b. the 10,000-row tree: selecting a row, opening a folder ----------------------------

// Clicks a row and waits until the change has been painted: the row selected
// (or the folder shown open with its rows), then two frames, the second of
// which starts only once the first has been handed to the screen.
const TREE_CLICK_SCRIPT = `
  const [id, wanted] = arguments;
  const row = document.querySelector('[data-node-id="' + id + '"]');
  if (!row) throw new Error('no tree row ' + id);
  const done = () =>
    wanted === 'selected'
      ? row.classList.contains('selected')
      : (row.querySelector('.tree-arrow.expanded') !== null) === (wanted === 'open');
  const start = performance.now();
  row.click();
  if (!done())
    await new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (!done()) return;
        observer.disconnect();
        resolve();
      });
      observer.observe(document.body, { childList: true, subtree: true, attributes: true });
    });
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  return performance.now() - start;`;

// The same clicks in a tree of ten rows are the baseline: what a click costs
// whatever the size of the library.
async function treeClicks(count) {
  const profile = freshProfile();
  native('library-db', profile.env.XDG_CONFIG_HOME, 'flat-folder', count);
  const session = await Session.start({ binary: programPath, profile });
  const selects = [];
  const opens = [];
  const closes = [];
  try {
    await settled(session);
    for (let round = 0; round < 7; ++round) {
      selects.push(await page(session, TREE_CLICK_SCRIPT, `file-${round % 5}`, 'selected'));
      opens.push(await page(session, TREE_CLICK_SCRIPT, 'folder-0', 'open'));
      closes.push(await page(session, TREE_CLICK_SCRIPT, 'folder-0', 'closed'));
    }
  } finally {
    await session.close();
  }
  return { select_ms: median(selects), open_ms: median(opens), close_ms: median(closes), selects, opens, closes };
}

async function treeFigure() {
  const result = { large: await treeClicks(10000) };
  log('  tree of 10,000 rows done');
  result.small = await treeClicks(10);
  return result;
}

// ---- 6 and 7. a 10 MB document from the tree to the screen; memory -------------------------

// Clicks the tree row; answers when the first screenful was painted, when the
// whole document was, and the longest time the main thread ran without
// coming back to a zero-delay timer in between (the longest task). The whole
// document is rendered when the body drops aria-busy: every piece converted
// and in place, the pieces near the view sanitised and filled, the others in
// a block of their height holding marked's HTML for them aside, not yet
// sanitised (a piece is sanitised when it is first filled: scrolled near,
// printed, copied), so that the document scrolls to its end; then two frames
// for its paint.
const OPEN_SCRIPT = `
  const [id] = arguments;
  const row = document.querySelector('[data-node-id="' + id + '"]');
  if (!row) throw new Error('no tree row ' + id);
  const before = document.querySelector('.markdown-body')?.firstChild ?? null;
  const shown = () => {
    const first = document.querySelector('.markdown-body')?.firstChild ?? null;
    return first !== null && first !== before;
  };
  const whole = () => shown() && !document.querySelector('.markdown-body').hasAttribute('aria-busy');
  // A document beyond the page's limits ends as source with a notice.
  const refused = () => document.querySelector('.render-notice') !== null;
  // Two frames: the first lays out and paints, the second starts only once
  // that frame has been handed to the screen.
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const until = (test) => new Promise((resolve) => {
    if (test()) return resolve();
    const observer = new MutationObserver(() => {
      if (!test()) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['aria-busy'] });
  });
  // Where the time to the first screenful goes: the moments of the read
  // request, its reply, the view's render with the text, the opening
  // inserted, and the first and the last bytes from the channel and the end
  // of decoding: the reply of a large file carries its start, and the page
  // fetches the rest once the opening is painted.
  const steps = {};
  const at = (name) => (steps[name] ??= performance.now() - start);
  const handler = window.webkit.messageHandlers.quillane;
  const post = handler.postMessage;
  handler.postMessage = function (message) {
    const reply = post.call(this, message);
    if (String(message).includes('read_text_file')) {
      at('read_request');
      reply.then(() => at('read_reply'));
    }
    return reply;
  };
  const fetchChannel = window.fetch;
  window.fetch = function (...args) {
    return fetchChannel.apply(this, args).then((response) => {
      const bytes = response.arrayBuffer.bind(response);
      response.arrayBuffer = () => bytes().then((buffer) => (at('fetched'), buffer));
      return response;
    });
  };
  const read = ReadableStreamDefaultReader.prototype.read;
  ReadableStreamDefaultReader.prototype.read = function () {
    return read.call(this).then((chunk) => (at(chunk.done ? 'fetched' : 'first_bytes'), chunk));
  };
  // Where the time to the whole document goes: the moment the whole text is
  // handed to the conversion workers, and the last message from them.
  const converting = new AbortController();
  const postToWorker = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message && message.parts) {
      at('text_to_workers');
      this.addEventListener('message', () => (steps.converted = performance.now() - start), { signal: converting.signal });
    }
    return postToWorker.call(this, message, ...rest);
  };
  const decode = TextDecoder.prototype.decode;
  TextDecoder.prototype.decode = function (...args) {
    const text = decode.apply(this, args);
    steps.decoded = performance.now() - start;
    return text;
  };
  const log = console.log;
  console.log = function (...args) {
    if (args[0] === 'Quillane props:' && args[1]?.hasContent && steps.read_reply !== undefined) at('rendering');
    return log.apply(this, args);
  };
  const restore = () => {
    handler.postMessage = post;
    window.fetch = fetchChannel;
    ReadableStreamDefaultReader.prototype.read = read;
    TextDecoder.prototype.decode = decode;
    console.log = log;
    Worker.prototype.postMessage = postToWorker;
    converting.abort();
  };
  // Frames the page is given while the rest of the file comes through the
  // channel (from its first bytes to its last), and the longest wait for one.
  const frames = [];
  let framing = true;
  const frame = (time) => {
    frames.push(performance.now() - start);
    if (framing) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  let longest = 0;
  let beat = performance.now();
  let beating = true;
  const beats = [];
  const heartbeat = () => {
    const now = performance.now();
    beats.push(now - start);
    longest = Math.max(longest, now - beat);
    beat = now;
    if (beating) setTimeout(heartbeat, 0);
  };
  const start = performance.now();
  beat = start;
  setTimeout(heartbeat, 0);
  row.click();
  await until(() => shown() || refused());
  at('inserted');
  await painted();
  const first = performance.now() - start;
  await until(() => whole() || refused());
  restore();
  await painted();
  const all = performance.now() - start;
  beating = false;
  framing = false;
  heartbeat();
  // The longest gap between the moments given inside the transfer, counting its ends.
  const longestGap = (times, from = steps.first_bytes, to = steps.fetched) => {
    const edges = [from, ...times.filter((t) => t > from && t <= to), to];
    return Math.max(...edges.slice(1).map((t, i) => t - edges[i]));
  };
  const transfer = { frames: NaN, longest_gap_ms: NaN, longest_task_ms: NaN, next_second_longest_task_ms: NaN };
  if (steps.first_bytes !== undefined && steps.fetched !== undefined) {
    transfer.frames = frames.filter((t) => t > steps.first_bytes && t <= steps.fetched).length;
    transfer.longest_gap_ms = longestGap(frames);
    transfer.longest_task_ms = longestGap(beats);
    // The text put together and handed to the worker; the heartbeat stops
    // when the document is whole, which may come sooner than a second.
    transfer.next_second_longest_task_ms = longestGap(beats, steps.fetched, Math.min(steps.fetched + 1000, beats.at(-1)));
  }
  // Where the longest task ended, from the click.
  const longestEnd = beats.find((t, i) => i > 0 && t - beats[i - 1] >= longest) ?? NaN;
  return { first, whole: all, longest, longest_end: longestEnd, refused: refused(), steps, transfer };`;

const MARKED_SCRIPT = `
  const [path, runs] = arguments;
  const text = bench.decode(await bench.readFile(path));
  const markedTimes = [], purifyTimes = [];
  for (let i = 0; i < runs; ++i) {
    let start = performance.now();
    const html = marked.parse(text);
    markedTimes.push(performance.now() - start);
    start = performance.now();
    DOMPurify.sanitize(html, { FORBID_TAGS: ['style', 'form'], RETURN_DOM_FRAGMENT: true });
    purifyTimes.push(performance.now() - start);
  }
  return { marked_ms: bench.median(markedTimes), sanitize_ms: bench.median(purifyTimes) };`;

// A fresh program whose library holds two generated documents of `bytes`
// each, file-0 and file-1.
async function programWithDocuments(bytes, binary) {
  const profile = freshProfile();
  const paths = ['a', 'b'].map((name) => join(profile.env.HOME, `document-${name}.md`));
  // Different titles: the page renders again only when the text changes.
  for (const path of paths) native('markdown', path, bytes, path);
  native('document-db', profile.env.XDG_CONFIG_HOME, ...paths);
  return { session: await Session.start({ binary, profile }), paths };
}

async function withDocuments(bytes, work, binary = programPath) {
  const { session, paths } = await programWithDocuments(bytes, binary);
  try {
    await settled(session);
    await session.execute(`document.querySelector('[data-node-id="root"]').click();`);
    return await work(session, paths);
  } finally {
    await session.close();
  }
}

// Plain marked's time grows with the square of the text in this web view's
// engine (about 19 s for 250 kB, 300 s for 1 MB): its anchored block rules are
// tried at every position of the rest of the document. It is measured in the
// web view only up to MARKED_ALONE_MAX_BYTES, and in node at every size.
// QUILLANE_BENCH_DOCUMENT_BYTES (comma-separated) chooses the sizes.
const documentSizes = (process.env.QUILLANE_BENCH_DOCUMENT_BYTES ?? '250000,1000000,2000000,10000000')
  .split(',')
  .map(Number);
const MARKED_ALONE_MAX_BYTES = 250_000;
// QUILLANE_BENCH_DOCUMENT_OPENS: how many times each program opens a document of a size (3 by default).
const documentOpens = Number(process.env.QUILLANE_BENCH_DOCUMENT_OPENS ?? 3);

async function markedInNode(path, runs) {
  const { marked } = await import(join(repoDir, 'web/node_modules/marked/lib/marked.esm.js'));
  const text = readFileSync(path, 'utf8');
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const start = performance.now();
    marked.parse(text);
    times.push(performance.now() - start);
  }
  return median(times);
}

// The machine's load over the last minute, written beside figures taken on a shared machine.
const loadAverage = () => Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);

// The figures of one document size, from a fresh program: its openings (see
// documentOpens), the two files in turn, so that each one shows a new
// document; the memory is read once the first is on screen. `alone` also times plain marked in the web view.
function documentAt(bytes, binary, alone) {
  const libraries = ['marked/lib/marked.umd.js', 'dompurify/dist/purify.js']
    .map((file) => readFileSync(join(repoDir, 'web/node_modules', file), 'utf8'))
    .join('\n;\n');
  return withDocuments(
    bytes,
    async (session, paths) => {
      const opens = [await page(session, OPEN_SCRIPT, 'file-0')];
      await new Promise((done) => setTimeout(done, 1000));
      const { app, web } = session.processes();
      const memory = { app: memoryOf(app), web: memoryOf(web) };
      for (let i = 1; i < documentOpens; ++i) opens.push(await page(session, OPEN_SCRIPT, `file-${i % 2}`));
      const markedAlone =
        alone && bytes <= MARKED_ALONE_MAX_BYTES
          ? await session.run(`${libraries}\n${inPage}\n${MARKED_SCRIPT}`, paths[0], 3)
          : {};
      const pick = (key) => median(opens.map((open) => open[key]));
      const step = (name) => median(opens.map((open) => open.steps[name] ?? NaN));
      return {
        first_ms: pick('first'),
        first_steps: Object.fromEntries(
          ['read_request', 'read_reply', 'first_bytes', 'fetched', 'decoded', 'rendering', 'inserted'].map((name) => [
            name,
            step(name),
          ]),
        ),
        transfer: {
          ms: median(opens.map((open) => open.steps.fetched - open.steps.first_bytes)),
          frames: median(opens.map((open) => open.transfer.frames)),
          longest_gap_ms: median(opens.map((open) => open.transfer.longest_gap_ms)),
          longest_task_ms: median(opens.map((open) => open.transfer.longest_task_ms)),
          next_second_longest_task_ms: median(opens.map((open) => open.transfer.next_second_longest_task_ms)),
        },
        whole_steps: Object.fromEntries(['decoded', 'text_to_workers', 'converted'].map((name) => [name, step(name)])),
        whole_ms: pick('whole'),
        longest_ms: pick('longest'),
        refused: opens.some((open) => open.refused),
        opens,
        node_marked_ms: await markedInNode(paths[0], 3),
        ...markedAlone,
        memory,
      };
    },
    binary,
  );
}

// QUILLANE_BENCH_BUILDS=NAME=PATH,NAME=PATH,... compares Release builds of the
// program on the whole-document figures instead: at each size, each build in
// turn (the first one moving on by one at each size), so that a build's
// figures come from the same minutes as the others'.
async function buildComparison(builds) {
  const result = {};
  for (const [at, bytes] of documentSizes.entries()) {
    result[bytes] = {};
    for (let i = 0; i < builds.length; ++i) {
      const [name, binary] = builds[(at + i) % builds.length];
      const load = loadAverage();
      const d = await documentAt(bytes, binary, false);
      result[bytes][name] = {
        load: [load, loadAverage()],
        ...Object.fromEntries(['first', 'whole', 'longest'].map((key) => [`${key}_ms`, d[`${key}_ms`]])),
        refused: d.refused,
        opens: d.opens.map(({ first, whole, longest }) => ({ first, whole, longest })),
        web_hwm_mib: d.memory.web.hwm,
      };
      log(`  ${name} at ${bytes} bytes: whole ${Math.round(d.whole_ms)} ms (load ${load})`);
    }
  }
  return result;
}

// QUILLANE_BENCH_DOCUMENT_PARTS (comma-separated: sizes, first_open,
// source_view, bombs; all by default) chooses what the document figure
// measures; QUILLANE_BENCH_BOMBS=0 leaves the bombs out.
async function documentFigures() {
  const parts = (process.env.QUILLANE_BENCH_DOCUMENT_PARTS ?? 'sizes,first_open,source_view,bombs').split(',');
  if (process.env.QUILLANE_BENCH_BOMBS === '0') parts.splice(parts.indexOf('bombs') >>> 0, 1);
  const builds = process.env.QUILLANE_BENCH_BUILDS?.split(',').map((entry) => entry.split('='));
  if (builds) {
    // The source view and the bombs, build after build, each figure named
    // with its build.
    const eachBuild = async (measure) => {
      const result = {};
      for (const [build, binary] of builds) {
        log(`  ${build}:`);
        for (const [name, figure] of Object.entries(await measure(binary))) result[`${name}, ${build}`] = figure;
      }
      return result;
    };
    return {
      builds: parts.includes('sizes') ? await buildComparison(builds) : undefined,
      first_open: parts.includes('first_open') ? await firstOpenFigures(builds) : undefined,
      source_view: parts.includes('source_view') ? await eachBuild(sourceViewFigures) : undefined,
      bombs: parts.includes('bombs') ? await eachBuild(bombFigures) : undefined,
    };
  }
  const result = {};
  if (parts.includes('sizes')) {
    for (const bytes of documentSizes) {
      const load = loadAverage();
      result[bytes] = { ...(await documentAt(bytes, programPath, true)), load: [load, loadAverage()] };
      log(`  document of ${bytes} bytes done`);
    }
  }
  if (parts.includes('first_open')) result.first_open = await firstOpenFigures();
  if (parts.includes('source_view')) result.source_view = await sourceViewFigures();
  if (parts.includes('bombs')) result.bombs = await bombFigures();
  return result;
}

// The first document opened after start-up, clicked as soon as the tree shows
// it (the conversion workers and the page's rendering may still be getting
// ready), and, to compare, the same program's next document once the page has
// been idle for two seconds. A fresh program for each try.
const FIRST_OPEN_TRIES = 8;
const FIRST_OPEN_BYTES = 250_000;

async function firstOpenFigures(builds = [['', programPath]]) {
  const tries = Object.fromEntries(builds.map(([name]) => [name, []]));
  for (let i = 0; i < FIRST_OPEN_TRIES * builds.length; ++i) {
    const [name, binary] = builds[i % builds.length];
    const { session } = await programWithDocuments(FIRST_OPEN_BYTES, binary);
    try {
      // No wait for the save pass: the row is clicked once it is there.
      const clickedAt = await page(
        session,
        `const until = async (test) => { while (!test()) await new Promise((resolve) => setTimeout(resolve, 2)); };
        await until(() => document.querySelector('[data-node-id="root"]'));
        document.querySelector('[data-node-id="root"]').click();
        await until(() => document.querySelector('[data-node-id="file-0"]'));
        return performance.now();`,
      );
      const first = await page(session, OPEN_SCRIPT, 'file-0');
      await new Promise((done) => setTimeout(done, 2000));
      const later = await page(session, OPEN_SCRIPT, 'file-1');
      const keep = ({ first, whole, longest, steps }) => ({ first, whole, longest, steps });
      tries[name].push({ clicked_at_ms: clickedAt, load: loadAverage(), first: keep(first), later: keep(later) });
    } finally {
      await session.close();
    }
  }
  const summary = (tries) => {
    const pick = (which, key) => median(tries.map((t) => t[which][key]));
    return {
      bytes: FIRST_OPEN_BYTES,
      first_ms: pick('first', 'first'),
      first_whole_ms: pick('first', 'whole'),
      first_longest_ms: pick('first', 'longest'),
      later_ms: pick('later', 'first'),
      later_longest_ms: pick('later', 'longest'),
      clicked_at_ms: median(tries.map((t) => t.clicked_at_ms)),
      tries,
    };
  };
  return Object.fromEntries(Object.entries(tries).map(([name, list]) => [name, summary(list)]));
}

// Documents built to be slow to convert or to lay out, at the sizes that once
// froze the page for seconds; each ends rendered or as source with a notice.
// The longest task counts what the view does with the outcome, the source
// view included.
const BOMBS = {
  'unclosed <div> x 200,000': () => '<div>\n'.repeat(200_000),
  'nested <span> x 50,000': () => '<span>'.repeat(50_000),
  'emphasis *a x 50,000': () => '*a'.repeat(50_000),
  'links [a](b) x 1,000,000': () => '[a](b)'.repeat(1_000_000),
  'link titles a[b](c x 1,000': () => 'a[b](c'.repeat(1000),
  'table of 2,000 x 201 cells': () =>
    `|${' h |'.repeat(201)}\n|${'---|'.repeat(201)}\n` + `|${' c |'.repeat(201)}\n`.repeat(2000),
  'list 3,000 levels deep': () => Array.from({ length: 3000 }, (_, i) => `${'  '.repeat(i)}- level ${i}`).join('\n'),
  'one line of 256 KB, no spaces': () => 'a'.repeat(1 << 18),
  'one line of 1 MB, no spaces': () => 'a'.repeat(1 << 20),
  'one line of 8 MB, no spaces': () => 'a'.repeat(1 << 23),
  'one line of 1 MB, words': () => 'word '.repeat(1 << 18),
  'one line of 8 MB, words': () => 'word '.repeat(1 << 21),
};

// QUILLANE_BENCH_BOMB_NAMES (comma-separated parts of names) chooses the bombs.
async function bombFigures(binary = programPath) {
  const profile = freshProfile();
  const plain = join(profile.env.HOME, 'plain.md');
  writeFileSync(plain, '# Plain\n');
  const chosen = process.env.QUILLANE_BENCH_BOMB_NAMES?.split(',');
  const names = Object.keys(BOMBS).filter((name) => !chosen || chosen.some((part) => name.includes(part)));
  const paths = names.map((_, i) => join(profile.env.HOME, `bomb-${i}.md`));
  names.forEach((name, i) => writeFileSync(paths[i], BOMBS[name]()));
  native('document-db', profile.env.XDG_CONFIG_HOME, plain, ...paths);
  const session = await Session.start({ binary, profile });
  const result = {};
  try {
    await settled(session);
    await session.execute(`document.querySelector('[data-node-id="root"]').click();`);
    for (const [i, name] of names.entries()) {
      // From a page holding a small document each time.
      await page(session, OPEN_SCRIPT, 'file-0');
      const open = await page(session, OPEN_SCRIPT, `file-${i + 1}`);
      const notice = await session.run(`return document.querySelector('.render-notice')?.textContent ?? null;`);
      result[name] = {
        bytes: BOMBS[name]().length,
        shown_ms: open.whole,
        longest_ms: open.longest,
        // Where the longest task ended, beside the moments of the open.
        longest_end_ms: open.longest_end,
        steps: open.steps,
        notice,
      };
      log(
        `  ${name}: ${notice ? 'source' : 'rendered'} after ${Math.round(open.whole)} ms, longest task ${Math.round(open.longest)} ms`,
      );
    }
  } finally {
    await session.close();
  }
  return result;
}

// ---- 6b. the source view of large documents ------------------------------------------------

// Clicks the tree row with the source view on; answers when its first screen
// was painted, when the file was read whole, when its end was in view after
// scrolling down a screen a frame and then to the end, and the longest time
// the main thread ran without coming back to a zero-delay timer in all that.
const SOURCE_OPEN_SCRIPT = `
  const [id, ending] = arguments;
  const row = document.querySelector('[data-node-id="' + id + '"]');
  if (!row) throw new Error('no tree row ' + id);
  const firstStretch = () => document.querySelector('.markdown-source .source-stretch');
  const before = firstStretch();
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const until = async (what, test) => {
    const end = performance.now() + 120000;
    while (!test()) {
      if (performance.now() > end) throw new Error('timed out waiting for ' + what);
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
  };
  let read = null;
  const log = console.log;
  console.log = function (...args) {
    if (String(args[0]).startsWith('✅ File loaded successfully') && read === null) read = performance.now() - start;
    return log.apply(this, args);
  };
  let longest = 0;
  let beating = true;
  let beat = performance.now();
  const gaps = [];
  const heartbeat = () => {
    const now = performance.now();
    longest = Math.max(longest, now - beat);
    if (now - beat > 20) gaps.push([now - start, now - beat]);
    beat = now;
    if (beating) setTimeout(heartbeat, 0);
  };
  // The last bytes of the file to reach the page's code, taken whole or
  // through a body stream: the gaps up to then are the read's own, before
  // anything the callers do with the text.
  let lastBytes = 0;
  const arrayBuffer = Response.prototype.arrayBuffer;
  Response.prototype.arrayBuffer = function () {
    return arrayBuffer.call(this).then((buffer) => ((lastBytes = performance.now() - start), buffer));
  };
  const readChunk = ReadableStreamDefaultReader.prototype.read;
  ReadableStreamDefaultReader.prototype.read = function () {
    return readChunk.call(this).then((chunk) => ((lastBytes = performance.now() - start), chunk));
  };
  const start = performance.now();
  beat = start;
  setTimeout(heartbeat, 0);
  row.click();
  await new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      const first = firstStretch();
      if (first === null || first === before) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(document.body, { childList: true, subtree: true });
  });
  await painted();
  const first = performance.now() - start;
  await until('the whole file', () => read !== null);
  const scroller = document.querySelector('.markdown-content');
  for (let step = 0; step < 30; ++step) {
    scroller.scrollTop += scroller.clientHeight;
    await painted();
  }
  await until('its end in view', () => {
    scroller.scrollTop = scroller.scrollHeight;
    const stretches = document.querySelectorAll('.markdown-source .source-stretch');
    return stretches.length > 0 && stretches[stretches.length - 1].textContent.endsWith(ending);
  });
  await painted();
  const end = performance.now() - start;
  beating = false;
  console.log = log;
  Response.prototype.arrayBuffer = arrayBuffer;
  ReadableStreamDefaultReader.prototype.read = readChunk;
  const arriving = gaps.filter(([at]) => at > first && at <= lastBytes + 1).map(([, gap]) => gap);
  return { first, read, end, longest, bytes_in: lastBytes, arriving_longest: Math.max(0, ...arriving) };`;

// A one-line file without a space and a list nested 3,000 levels deep, each of
// several megabytes: laid out whole, they held the page for seconds.
// QUILLANE_BENCH_SOURCE_LINE_BYTES sets the one-line file's size (up to the 64 MiB read limit).
const sourceDocuments = {
  one_line: `${'x'.repeat(Number(process.env.QUILLANE_BENCH_SOURCE_LINE_BYTES ?? 7_000_003) - 3)}END`,
  nested_list: Array.from({ length: 3000 }, (_, i) => `${'  '.repeat(i)}- level ${i}`).join('\n'),
};

// QUILLANE_BENCH_SOURCE_DOCUMENTS (comma-separated names of sourceDocuments)
// chooses the documents.
async function sourceViewFigures(binary = programPath) {
  const profile = freshProfile();
  const chosen = process.env.QUILLANE_BENCH_SOURCE_DOCUMENTS?.split(',');
  const names = Object.keys(sourceDocuments).filter((name) => !chosen || chosen.includes(name));
  // file-0 is a short note, shown first to turn the source view on.
  const paths = ['note', ...names].map((name) => join(profile.env.HOME, `${name}.md`));
  writeFileSync(paths[0], '# A note\n');
  names.forEach((name, i) => writeFileSync(paths[i + 1], sourceDocuments[name]));
  native('document-db', profile.env.XDG_CONFIG_HOME, ...paths);
  const session = await Session.start({ binary, profile });
  const opens = Object.fromEntries(names.map((name) => [name, []]));
  try {
    await settled(session);
    await session.execute(`document.querySelector('[data-node-id="root"]').click();`);
    await session.execute(`document.querySelector('[data-node-id="file-0"]').click();`);
    await page(
      session,
      `const until = async (test) => { while (!test()) await new Promise((resolve) => setTimeout(resolve, 10)); };
      await until(() => document.querySelector('.markdown-body h1'));
      document.querySelector('.options-button').click();
      await until(() => document.querySelector('.dropdown-menu-item'));
      Array.from(document.querySelectorAll('.dropdown-menu-item')).find((item) => item.textContent.trim().startsWith('Source')).click();
      await until(() => document.querySelector('.markdown-source .source-stretch'));`,
    );
    // Three opens of each, in turn, so that each shows a new document.
    for (let round = 0; round < 3; ++round) {
      for (const [i, name] of names.entries()) {
        opens[name].push(await page(session, SOURCE_OPEN_SCRIPT, `file-${i + 1}`, sourceDocuments[name].slice(-3)));
      }
      log(`  source view round ${round + 1}/3`);
    }
  } finally {
    await session.close();
    profile.dispose();
  }
  return Object.fromEntries(
    names.map((name) => [
      name,
      {
        bytes: Buffer.byteLength(sourceDocuments[name]),
        ...Object.fromEntries(
          ['first', 'read', 'end', 'longest', 'bytes_in', 'arriving_longest'].map((key) => [
            `${key}_ms`,
            median(opens[name].map((open) => open[key])),
          ]),
        ),
        opens: opens[name],
      },
    ]),
  );
}

// ---- 8. importing a folder tree of 10,000 files; refreshing it ------------------------------

// Polls a probe in the page until it answers something, for up to two minutes.
const PAGE_UNTIL = `const until = async (what, probe) => {
    const end = performance.now() + 120000;
    for (;;) {
      const found = probe();
      if (found) return found;
      if (performance.now() > end) throw new Error('timed out waiting for ' + what);
      await new Promise((done) => setTimeout(done, 2));
    }
  };`;

// Makes a library folder through the page, answers the file chooser with the
// disk folder (a test cannot click through the system's chooser), and opens
// Import Options; the measured time starts at the click on "Include
// Subfolders" and ends when the message is up and the folder has been painted
// open.
const IMPORT_SETUP_SCRIPT = `
  const [dir] = arguments;
  ${PAGE_UNTIL}
  document.querySelector('[data-node-id="root"]').click();
  document.querySelector('button[aria-label="New Folder"]').click();
  const field = await until('the New Folder field', () => document.querySelector('.tree-toolbar .dialog-input'));
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'Bench');
  field.dispatchEvent(new Event('input', { bubbles: true }));
  await until('Create', () => !document.querySelector('.tree-toolbar .btn-primary').disabled);
  document.querySelector('.tree-toolbar .btn-primary').click();
  await until('the new folder', () => document.querySelector('.tree-item.folder.selected:not([data-node-id="root"])'));
  const handler = window.webkit.messageHandlers.quillane;
  const forward = handler.postMessage.bind(handler);
  handler.postMessage = (message) =>
    JSON.parse(message).cmd === 'plugin:dialog|open' ? Promise.resolve(JSON.stringify({ ok: true, value: dir })) : forward(message);
  document.querySelector('button[aria-label="Import"]').click();
  await until('Import Options', () => Array.from(document.querySelectorAll('.dialog button')).find((b) => b.textContent === 'Include Subfolders'));
  return document.querySelector('.tree-item.folder.selected').getAttribute('data-node-id');`;

// Clicks a button (by its text) or a context-menu entry of the folder, and
// waits for the message that begins with \`expected\`; answers the time and the
// number of rows shown in the folder.
const IMPORT_STEP_SCRIPT = `
  const [id, action, expected] = arguments;
  ${PAGE_UNTIL}
  const button = (text) => Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim() === text);
  const row = document.querySelector('[data-node-id="' + id + '"]');
  if (action === 'Refresh Import') {
    const box = row.getBoundingClientRect();
    row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 5, clientY: box.top + 5 }));
  }
  const target = await until(action, () => button(action));
  const message = () => {
    const shown = Array.from(document.querySelectorAll('.dialog p')).find((p) => p.textContent.startsWith(expected));
    return shown && row.parentElement.querySelector(':scope > .tree-children') ? shown.textContent : null;
  };
  // The moment the page has put the message and the open folder in place,
  // seen by an observer that runs right after the change, before any later
  // work of the page (such as the save pass) can delay it.
  let committed = null;
  const observer = new MutationObserver(() => {
    if (committed === null && message()) committed = performance.now();
  });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  const start = performance.now();
  target.click();
  const text = await until('the message', message);
  observer.disconnect();
  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  const painted = performance.now() - start;
  const rows = row.parentElement.querySelectorAll(':scope > .tree-children > .tree-node').length;
  button('OK').click();
  return { elapsed: (committed ?? performance.now()) - start, painted, rows, text };`;

async function importFigure() {
  const fixture = freshProfile();
  const dir = join(fixture.root, 'notes');
  native('folder-tree', dir);
  const imports = [];
  const importsPainted = [];
  const refreshes = [];
  const refreshesPainted = [];
  try {
    for (let run = 0; run < 5; ++run) {
      const session = await Session.start({ binary: programPath });
      try {
        await settled(session);
        const saves = () => session.lines.filter((line) => line.text.includes('✅ Tree data saved to database')).length;
        // Each step starts once the save pass of the step before has been written.
        const savedAfter = async (count) => {
          const deadline = Date.now() + 60_000;
          while (saves() <= count && Date.now() < deadline) await new Promise((done) => setTimeout(done, 50));
        };
        const atStart = saves();
        const id = await page(session, IMPORT_SETUP_SCRIPT, dir);
        await savedAfter(atStart);
        const before = saves();
        const imported = await page(session, IMPORT_STEP_SCRIPT, id, 'Include Subfolders', 'Successfully imported');
        if (imported.rows !== 20) throw new Error(`import showed ${imported.rows} rows: ${imported.text}`);
        await savedAfter(before);
        const refreshed = await page(session, IMPORT_STEP_SCRIPT, id, 'Refresh Import', 'Successfully refreshed');
        if (refreshed.rows !== 20) throw new Error(`refresh showed ${refreshed.rows} rows`);
        imports.push(imported.elapsed);
        importsPainted.push(imported.painted);
        refreshes.push(refreshed.elapsed);
        refreshesPainted.push(refreshed.painted);
      } finally {
        await session.close();
      }
      log(`  import round ${run + 1}/5`);
    }
    return {
      program: {
        import_ms: median(imports),
        import_painted_ms: median(importsPainted),
        refresh_ms: median(refreshes),
        refresh_painted_ms: median(refreshesPainted),
        imports,
        importsPainted,
        refreshes,
        refreshesPainted,
      },
      native: native('list-tree', dir, 5),
    };
  } finally {
    fixture.dispose();
  }
}

// ---------------------------------------------------------------------------------------------

const figures = {
  startup,
  bridge,
  read,
  inserts,
  library,
  tree: treeFigure,
  document: documentFigures,
  import: importFigure,
};
const [figure, out] = process.argv.slice(2);
if (!figures[figure] || !out) {
  log(`usage: node figures.mjs {${Object.keys(figures).join(',')}} OUT.json`);
  process.exit(2);
}
const value = await figures[figure]();
writeFileSync(out, JSON.stringify(value, null, 2));
process.exit(0);
