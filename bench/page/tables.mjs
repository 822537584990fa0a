// How long this web view takes to lay out one table of the document, by its
// number of cells: the page inserts a block of the document (a table is one)
// in one task, so the table limit is the largest table laid out within the
// longest task the page allows itself. Run under xvfb-run dbus-run-session:
//   node bench/page/tables.mjs [CELLS,...]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Session, freshProfile, native, programPath, repoDir } from './shared.mjs';

const cellCounts = (process.argv[2] ?? '1000,2000,5000,20000').split(',').map(Number);
const shapes = [10, 50, 200];
const runs = 5;

const purify = readFileSync(join(repoDir, 'web/node_modules/dompurify/dist/purify.js'), 'utf8');
const SCRIPT = `
  const [columns, rows, runs] = arguments;
  const row = (tag) => '<tr>\\n' + Array.from({ length: columns }, (_, i) => '<' + tag + '>cell ' + i + '</' + tag + '>\\n').join('') + '</tr>\\n';
  const html = '<table>\\n<thead>\\n' + row('th') + '</thead>\\n<tbody>' + row('td').repeat(rows) + '</tbody></table>\\n';
  const body = document.querySelector('.markdown-body');
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const sanitize = [], insert = [], layout = [];
  for (let i = 0; i < runs; ++i) {
    body.replaceChildren();
    await frame();
    let at = performance.now();
    const clean = DOMPurify.sanitize(html, { FORBID_TAGS: ['style', 'form'], ALLOW_UNKNOWN_PROTOCOLS: true, FORCE_BODY: true });
    sanitize.push(performance.now() - at);
    at = performance.now();
    const block = document.createElement('div');
    block.innerHTML = clean;
    body.append(block);
    insert.push(performance.now() - at);
    at = performance.now();
    void body.getBoundingClientRect().height;
    void document.querySelector('.markdown-content').scrollHeight;
    layout.push(performance.now() - at);
    await frame();
  }
  const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
  return { sanitize: median(sanitize), insert: median(insert), layout: median(layout), layouts: layout.map(Math.round) };`;

const profile = freshProfile();
const path = join(profile.env.HOME, 'note.md');
native('markdown', path, 2000, 'Note');
native('document-db', profile.env.XDG_CONFIG_HOME, path);
const session = await Session.start({ binary: programPath, profile });
try {
  await session.waitForLine('✅ Tree data saved to database');
  await session.execute(`document.querySelector('[data-node-id="root"]').click();`);
  await session.execute(`document.querySelector('[data-node-id="file-0"]').click();`);
  await session.run(
    `while (!document.querySelector('.markdown-body h1, .markdown-body p')) await new Promise((r) => setTimeout(r, 20));`,
  );
  const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
  console.log('cells    columns x rows   sanitize  insert  layout (ms, median of 5; layouts)  load');
  for (const cells of cellCounts) {
    for (const columns of shapes) {
      const rows = Math.max(1, Math.round(cells / columns) - 1);
      if (columns > cells) continue;
      const r = await session.run(`${purify}\n${SCRIPT}`, columns, rows, runs);
      console.log(
        `${String(cells).padEnd(8)} ${`${columns} x ${rows + 1}`.padEnd(15)} ${r.sanitize.toFixed(1).padStart(8)} ${r.insert.toFixed(1).padStart(7)} ${r.layout.toFixed(1).padStart(7)}  ${r.layouts.join(' / ')}  ${load()}`,
      );
    }
  }
} finally {
  await session.close();
}
