// Prints the figures that figures.mjs wrote into a folder as one table.
//   node table.mjs RESULTS_DIR

import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const folder = process.argv[2];
const load = (name) => {
  const file = join(folder, `${name}.json`);
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null;
};

const rows = [];
const ms = (value) => `${value.toFixed(value < 10 ? 3 : 1)} ms`;
const times = (value, base) => `${(value / base).toFixed(2)}x`;
const add = (figure, measured, baseline, ratio, goal, met) =>
  rows.push([figure, measured, baseline, ratio, goal, met === undefined ? '' : met ? 'met' : 'MISSED']);

const startup = load('startup');
if (startup) {
  const base = startup.baseline.median_ms;
  add(
    '1 start-up to page mounted (10 runs)',
    ms(startup.program.median_ms),
    `${ms(base)} minimal window`,
    times(startup.program.median_ms, base),
    '<= 1.15x',
    startup.program.median_ms <= 1.15 * base,
  );
  add(
    '  baseline + WebKit sandbox',
    ms(startup.baseline_sandbox.median_ms),
    '',
    times(startup.baseline_sandbox.median_ms, base),
    '',
    undefined,
  );
  add(
    "  baseline + sandbox + the program's page",
    ms(startup.baseline_sandbox_page.median_ms),
    '',
    times(startup.baseline_sandbox_page.median_ms, base),
    '',
    undefined,
  );
  // Each start's own interval from index.html served to the first message,
  // medians: what the page costs, steadier than the totals above on a busy
  // machine since it leaves out the start of the web process.
  const part = (variant) => startup[variant].page_part_ms;
  if (typeof part('program') === 'number') {
    add(
      '  page part: index.html served to mounted',
      ms(part('program')),
      [
        ['baseline_sandbox_page', 'bare+sandbox+page'],
        ['baseline', 'bare'],
      ]
        .filter(([variant]) => typeof part(variant) === 'number')
        .map(([variant, name]) => `${name} ${ms(part(variant))}`)
        .join(', '),
      '',
      '',
      undefined,
    );
  }
  // The same starts step by step: each step's median moment beside the bare
  // window's (with sandbox, with our page) in the same run. The web process
  // starts at navigation; "index.html asked for" is when it is ready.
  const steps = [
    ['loaded', 'libraries loaded, first code runs'],
    ['registered', 'application registered on the bus'],
    ['web-context', 'web context asked for'],
    ['window', 'top-level window asked for'],
    ['navigation', 'navigation started'],
    ['main-loop', 'main loop turns'],
    ['spawn WebKitWebProcess', 'web process spawned'],
    ['request index.html', 'index.html asked for'],
    ['served main script', 'main script served'],
    ['first-message', 'first page message (mounted)'],
  ];
  const at = (variant, step) => startup[variant].steps?.[step];
  for (const [step, label] of steps) {
    const own = at('program', step);
    if (typeof own !== 'number') continue;
    const others = [
      ['baseline_sandbox_page', 'bare+sandbox+page'],
      ['baseline_sandbox', 'bare+sandbox'],
      ['baseline', 'bare'],
    ]
      .map(([variant, name]) =>
        typeof at(variant, step) === 'number' ? `${name} ${at(variant, step).toFixed(0)}` : '',
      )
      .filter(Boolean)
      .join(', ');
    add(`  step: ${label}`, `at ${ms(own)}`, others, '', '', undefined);
  }
  // Medians of starts under WebDriver (slower than the figure above), in ms
  // since the program's exec; each step beside the moment it ends.
  const t = startup.breakdown;
  if (t) {
    const step = (label, from, to) => {
      if (typeof from === 'number' && typeof to === 'number')
        add(`  breakdown: ${label}`, ms(to - from), `at ${ms(to)}`, '', '', undefined);
    };
    step('exec to page navigation', 0, t.navigation_start);
    step('index.html served', t.navigation_start, t.document_received);
    step('main script and style sheet served, script parsed', t.document_received, t.script_start);
    step('script evaluation', t.script_start, t.script_end);
    step("React's first render to mounted", t.script_end, t.mounted);
    step('first paint (from script end)', t.script_end, t.first_paint);
    step('database script, open, migration', t.mounted, t.database_open);
    step('library and Recent Files loaded', t.database_open, t.library_loaded);
    step('fonts loaded (from navigation)', t.navigation_start, t.fonts_loaded);
  }
}

const bridge = load('bridge');
if (bridge) {
  const { program: p, baseline: b } = bridge;
  add(
    '2 no-op call, one after another: median',
    ms(p.median_ms),
    `${ms(b.median_ms)} WebKit round trip`,
    times(p.median_ms, b.median_ms),
    '<= 0.3 ms',
    p.median_ms <= 0.3,
  );
  add('  p99', ms(p.p99_ms), ms(b.p99_ms), times(p.p99_ms, b.p99_ms), '', undefined);
  const rate = (value) => `${Math.round(value)}/s`;
  const share = (value) => `${(value / b.per_second).toFixed(2)}x`;
  add(
    '  20,000 sent without waiting',
    rate(p.per_second),
    `${rate(b.per_second)} WebKit round trip`,
    share(p.per_second),
    '>= 0.9x, >= 20,000/s',
    p.per_second >= 0.9 * b.per_second && p.per_second >= 20000,
  );
  // The rates of single rounds spread widely on a shared machine (the same
  // variant moves between two levels from one round to the next), so the
  // best round of each, the least disturbed, is set beside the median too.
  const best = (own) => Math.max(...own.perSecond);
  add(
    '  20,000 sent without waiting, best round',
    rate(best(p)),
    `${rate(best(b))} WebKit round trip`,
    `${(best(p) / best(b)).toFixed(2)}x`,
    '',
    undefined,
  );
  for (const [key, label] of [
    ['baseline_sandbox', '    WebKit round trip in the sandbox'],
    ['program_raw', '    the program, message posted by hand'],
    ['program_invoke', "    the program through the page's invoke"],
  ]) {
    if (bridge[key]) add(label, rate(bridge[key].per_second), '', share(bridge[key].per_second), '', undefined);
  }
  const ns = (value) => `${(value / 1000).toFixed(2)} us`;
  for (const [message, parts] of Object.entries(bridge.native_parts ?? {})) {
    add(
      `  native side of ${message}`,
      ns(parts.whole_ns),
      `read ${ns(parts.read_ns)}, parse ${ns(parts.parse_ns)}, check ${ns(parts.check_ns)}, envelope ${ns(parts.envelope_ns)}`,
      '',
      '',
      undefined,
    );
  }
}

const read = load('read');
if (read) {
  const base = read.native.median_ms;
  add(
    '3 read 10 MB into a page string',
    ms(read.program.total_ms),
    `${ms(base)} native read`,
    times(read.program.total_ms, base),
    '<= 3x',
    read.program.total_ms <= 3 * base,
  );
  add(
    '  of which invoke (bytes arrive)',
    ms(read.program.invoke_ms),
    `${ms(read.baseline.invoke_ms)} WebKit`,
    '',
    '',
    undefined,
  );
  add('  of which TextDecoder', ms(read.program.decode_ms), `${ms(read.baseline.decode_ms)}`, '', '', undefined);
}

const inserts = load('inserts');
if (inserts) {
  const base = inserts.native.median_ms;
  add(
    '4 10,000 upserts, one transaction, pipelined',
    ms(inserts.program.pipelined_ms),
    `${ms(base)} direct SQLite`,
    times(inserts.program.pipelined_ms, base),
    '<= 5x',
    inserts.program.pipelined_ms <= 5 * base,
  );
  add(
    '  one at a time',
    ms(inserts.program.one_by_one_ms),
    '',
    times(inserts.program.one_by_one_ms, base),
    '',
    undefined,
  );
}

const library = load('library');
if (library) {
  for (const [key, { program, native }] of Object.entries(library)) {
    const [shape, count] = key.split('_');
    const big = count === '10000';
    const within = (value, base) => value <= 1000 && value <= 10 * base;
    add(
      `5 library ${count} ${shape}: load at start`,
      ms(program.load_ms),
      `${ms(native.load_ms)} direct SQLite`,
      times(program.load_ms, native.load_ms),
      big ? '<= 1 s, <= 10x' : '',
      big ? within(program.load_ms, native.load_ms) : undefined,
    );
    add(
      `  ${count} ${shape}: one save pass`,
      ms(program.save_ms),
      `${ms(native.save_ms)} direct SQLite`,
      times(program.save_ms, native.save_ms),
      big ? '<= 1 s, <= 10x' : '',
      big ? within(program.save_ms, native.save_ms) : undefined,
    );
  }
}

const tree = load('tree');
if (tree) {
  const { large, small } = tree;
  for (const [key, label, goal] of [
    ['select_ms', '5 10,000-row tree: select a row, painted', true],
    ['open_ms', '  open a folder, painted', true],
    ['close_ms', '  close it again, painted', false],
  ]) {
    add(
      label,
      ms(large[key]),
      `${ms(small[key])} in a 10-row tree`,
      times(large[key], small[key]),
      goal ? '<= 50 ms' : '',
      goal ? large[key] <= 50 : undefined,
    );
  }
}

const { bombs, source_view: sourceView, builds, first_open: firstOpen, ...documents } = load('document') ?? {};
for (const [bytes, d] of Object.entries(documents)) {
  const mb = Number(bytes) / 1e6;
  const size = `${mb.toFixed(2)} MB`;
  if (d.refused) add(`6 ${size} document`, 'shown as source: beyond the limits', '', '', '', false);
  const alone = d.marked_ms === undefined ? 'not run (too slow here)' : ms(d.marked_ms);
  add(
    `6 ${size} document: first screenful painted`,
    ms(d.first_ms),
    `${ms(d.node_marked_ms)} marked in node`,
    '',
    '<= 150 ms',
    d.first_ms <= 150,
  );
  // Medians of the three opens, each step beside the moment it ends (from the
  // click), in the order they happened: the last bytes may come after the
  // opening is on screen.
  const t = d.first_steps;
  if (t) {
    const labels = {
      read_request: 'click to read request',
      read_reply: 'native read, reply',
      first_bytes: 'first bytes from the channel',
      fetched: 'last bytes from the channel',
      decoded: 'decoded',
      rendering: 'React renders the view',
      inserted: 'opening converted, sanitised, inserted',
    };
    const steps = Object.entries(labels)
      .filter(([key]) => Number.isFinite(t[key]))
      .map(([key, label]) => [t[key], label]);
    steps.push([d.first_ms, 'painted']);
    steps.sort((a, b) => a[0] - b[0]);
    let from = 0;
    for (const [at, label] of steps) {
      add(`  ${size} breakdown: ${label}`, ms(at - from), `at ${ms(at)}`, '', '', undefined);
      from = at;
    }
  }
  if (d.transfer && Number.isFinite(d.transfer.frames)) {
    add(
      `  ${size}: frames while the channel is read`,
      String(d.transfer.frames),
      `over ${ms(d.transfer.ms)}`,
      '',
      '',
      undefined,
    );
    add(
      `  ${size}: longest wait for a frame then`,
      ms(d.transfer.longest_gap_ms),
      `longest main-thread task then ${ms(d.transfer.longest_task_ms)}`,
      '',
      '',
      undefined,
    );
  }
  if (d.transfer && Number.isFinite(d.transfer.next_second_longest_task_ms)) {
    add(
      `  ${size}: longest task in the second after the last bytes`,
      ms(d.transfer.next_second_longest_task_ms),
      'the text joined and handed to the worker',
      '',
      '<= 100 ms',
      d.transfer.next_second_longest_task_ms <= 100,
    );
  }
  // From the text put together to the whole document painted, medians of the opens.
  const w = d.whole_steps;
  if (w && Number.isFinite(w.text_to_workers) && Number.isFinite(w.converted)) {
    const steps = [
      [w.decoded, 'text whole'],
      [w.text_to_workers, 'handed to the workers'],
      [w.converted, 'converted: last piece in'],
      [d.whole_ms, 'taken in, painted'],
    ].filter(([at]) => Number.isFinite(at));
    let from = 0;
    for (const [at, label] of steps) {
      add(`  ${size} to the whole: ${label}`, ms(at - from), `at ${ms(at)}`, '', '', undefined);
      from = at;
    }
  }
  add(
    `  ${size}: whole document painted`,
    ms(d.whole_ms),
    `marked in the web view: ${alone}`,
    times(d.whole_ms, d.node_marked_ms),
    `<= ${ms(1000 * mb)}`,
    d.whole_ms <= 1000 * mb,
  );
  add(`  ${size}: longest main-thread task`, ms(d.longest_ms), '', '', '<= 100 ms', d.longest_ms <= 100);
  if (d.sanitize_ms !== undefined)
    add(`  ${size}: DOMPurify alone on its HTML`, ms(d.sanitize_ms), '', '', '', undefined);
  const m = d.memory;
  add(
    `7 ${size} shown: program VmHWM`,
    `${m.app.hwm.toFixed(0)} MiB`,
    `now ${m.app.rss.toFixed(0)} MiB`,
    '',
    '',
    undefined,
  );
  add(
    `  ${size} shown: web process VmHWM`,
    `${m.web.hwm.toFixed(0)} MiB`,
    `now ${m.web.rss.toFixed(0)} MiB`,
    '',
    mb >= 10 ? '< 1 GiB' : '',
    mb >= 10 ? m.web.hwm < 1024 : undefined,
  );
}

// The first document after start-up, per build compared (the bench's own build has no name).
for (const [name, f] of Object.entries(firstOpen ?? {})) {
  const size = `${(f.bytes / 1e6).toFixed(2)} MB`;
  const runs = (which, key) => f.tries.map((t) => Math.round(t[which][key])).join(' / ');
  add(
    `6 ${size} first document after start-up${name ? ` (${name})` : ''}: first screenful`,
    ms(f.first_ms),
    runs('first', 'first'),
    times(f.first_ms, f.later_ms),
    '<= 150 ms',
    f.first_ms <= 150,
  );
  add(
    `  its longest main-thread task`,
    ms(f.first_longest_ms),
    runs('first', 'longest'),
    '',
    '<= 100 ms',
    f.first_longest_ms <= 100,
  );
  add(
    `  the next document, 2 s later: first screenful`,
    ms(f.later_ms),
    runs('later', 'first'),
    '',
    '<= 150 ms',
    f.later_ms <= 150,
  );
  add(
    `  clicked, from the page's start`,
    ms(f.clicked_at_ms),
    f.tries.map((t) => Math.round(t.clicked_at_ms)).join(' / '),
    '',
    '',
    undefined,
  );
}

for (const [name, bomb] of Object.entries(bombs ?? {})) {
  const outcome = bomb.notice === null ? 'rendered' : `source: ${/\((.*)\)/.exec(bomb.notice)?.[1] ?? bomb.notice}`;
  add(`6 ${name} (${(bomb.bytes / 1e6).toFixed(2)} MB)`, ms(bomb.shown_ms), outcome, '', '', undefined);
  add(`  ${name}: longest main-thread task`, ms(bomb.longest_ms), '', '', '<= 100 ms', bomb.longest_ms <= 100);
}

// The source view of a one-line file and of a deeply nested list, each of megabytes.
for (const [name, v] of Object.entries(sourceView ?? {})) {
  const label = `6 source view, ${(v.bytes / 1e6).toFixed(2)} MB ${name.replace('_', '-')}`;
  add(
    `${label}: first screen painted`,
    ms(v.first_ms),
    `read whole at ${ms(v.read_ms)}`,
    '',
    '<= 150 ms',
    v.first_ms <= 150,
  );
  add(`  scrolled to its end, painted`, ms(v.end_ms), '', '', '', undefined);
  add(`  longest main-thread task, click to end`, ms(v.longest_ms), '', '', '<= 100 ms', v.longest_ms <= 100);
}

const imported = load('import');
if (imported) {
  const { program, native } = imported;
  add(
    `8 import ${native.files} files in ${native.folders - 1} folders`,
    ms(program.import_ms),
    `${ms(native.median_ms)} native listing`,
    times(program.import_ms, native.median_ms),
    '< 2 s, <= 10x',
    program.import_ms < 2000 && program.import_ms <= 10 * native.median_ms,
  );
  add(
    '  import, until painted (after the save pass is sent)',
    ms(program.import_painted_ms),
    '',
    times(program.import_painted_ms, native.median_ms),
    '',
    undefined,
  );
  add(
    '  refresh with nothing new',
    ms(program.refresh_ms),
    '',
    times(program.refresh_ms, native.median_ms),
    '< 1 s',
    program.refresh_ms < 1000,
  );
  add(
    '  refresh, until painted',
    ms(program.refresh_painted_ms),
    '',
    times(program.refresh_painted_ms, native.median_ms),
    '',
    undefined,
  );
}

// Builds compared size by size (QUILLANE_BENCH_BUILDS): each figure is the
// median of three opens, the opens beside it, and the load average before
// and after the build's turn.
if (builds) {
  const names = Object.keys(Object.values(builds)[0] ?? {});
  for (const [bytes, row] of Object.entries(builds)) {
    const size = `${(Number(bytes) / 1e6).toFixed(2)} MB`;
    for (const name of names) {
      const b = row[name];
      const runs = (key) => b.opens.map((open) => Math.round(open[key])).join(' / ');
      const base = row[names[0]];
      add(
        `${size} ${name}: whole document painted`,
        ms(b.whole_ms),
        runs('whole'),
        times(b.whole_ms, base.whole_ms),
        `load ${b.load.join('-')}`,
        undefined,
      );
      add(`  first screenful`, ms(b.first_ms), runs('first'), times(b.first_ms, base.first_ms), '', undefined);
      add(`  longest main-thread task`, ms(b.longest_ms), runs('longest'), '', b.refused ? 'refused' : '', undefined);
    }
  }
}

const header = ['figure', 'measured', 'same-run baseline', 'ratio', 'goal', ''];
const widths = header.map((_, column) => Math.max(...[header, ...rows].map((row) => [...row[column]].length)));
const line = (row) =>
  row
    .map((cell, column) => cell + ' '.repeat(widths[column] - [...cell].length))
    .join('  ')
    .trimEnd();
console.log(line(header));
console.log(widths.map((width) => '-'.repeat(width)).join('  '));
for (const row of rows) console.log(line(row));
