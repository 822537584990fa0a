// Files dragged from another program onto the window reach the page only as
// the app's drag events, with the paths of the local files and the pointer's
// place in the page; the web view neither handles the drag itself nor loads
// the dropped file.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';
import { App, tempDir, writeFiles } from './lib/app.js';

const run = promisify(execFile);
const DRAG_EVENTS = ['quillane://drag-enter', 'quillane://drag-over', 'quillane://drag-drop', 'quillane://drag-leave'];
// The dragging program's window sits right of the app's 1200-pixel-wide window.
const SOURCE = { x: 1450, y: 100 };

let app;
before(async () => {
  app = await App.start();
  await app.recordEvents(DRAG_EVENTS);
  // Any drag event of the page's own, and any reload, would show here.
  await app.script(`window.__pageDragEvents = [];
    for (const type of ['dragenter', 'dragover', 'drop', 'dragleave'])
      document.addEventListener(type, function (e) { window.__pageDragEvents.push(e.type); }, true);
    window.__sameDocument = true;`);
});
after(async () => {
  await app?.stop();
});

// Where the page's top-left corner is on the screen: the web view fills the
// window below the menu bar.
async function pageOrigin() {
  // The title follows the shown document, so the window is found by its prefix.
  const { stdout: windows } = await run('xwininfo', ['-root', '-children']);
  const id = windows.match(/^\s+(0x[0-9a-f]+) "Quillane(?: - [^"]*)?": \(/m)?.[1];
  assert.ok(id, windows);
  const { stdout } = await run('xwininfo', ['-id', id]);
  const field = (name) => Number(stdout.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  const innerHeight = await app.script('return window.innerHeight;');
  return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y') + field('Height') - innerHeight };
}

async function drag(points, uris) {
  const args = [...points.map((p) => `${p.x},${p.y}`), '--', ...uris];
  const { stdout } = await run(process.env.QUILLANE_DRAG_FILES, args, { timeout: 20_000, env: app.env });
  return stdout.trim();
}

async function eventsUntil(last) {
  await app.waitInPage(
    `the event ${last}`,
    `return (window.__recordedEvents || []).some(function (e) { return e.event === '${last}'; });`,
  );
  const events = await app.recordedEvents();
  await app.script('window.__recordedEvents = [];');
  return events;
}

test('a drop reports the local paths and the place in the page, and the page stays as it was', async () => {
  const dir = tempDir('quillane-e2e-drop-');
  const files = writeFiles(dir, { 'a.md': '# A\n', 'My Notes/b é.md': '# B\n', 'c.txt': 'c\n' });
  const origin = await pageOrigin();
  const target = { x: origin.x + 300, y: origin.y + 200 };
  const uris = [
    pathToFileURL(files['a.md']).href,
    'https://example.com/remote.md',
    pathToFileURL(files['My Notes/b é.md']).href,
    pathToFileURL(files['c.txt']).href,
  ];
  assert.match(uris[2], /My%20Notes\/b%20%C3%A9\.md$/, 'the dragged URI is percent-encoded');

  assert.equal(await drag([SOURCE, { x: origin.x + 700, y: origin.y + 100 }, target], uris), 'dropped');

  const events = await eventsUntil('quillane://drag-drop');
  const names = events.map((e) => e.event);
  assert.equal(names[0], 'quillane://drag-enter');
  assert.equal(names.filter((n) => n === 'quillane://drag-enter').length, 1, names.join());
  assert.ok(names.includes('quillane://drag-over'), names.join());
  assert.equal(names.at(-1), 'quillane://drag-drop');
  assert.ok(!names.includes('quillane://drag-leave'), 'a drop is no leave');

  const drop = events.at(-1).payload;
  assert.deepEqual(drop.paths, [files['a.md'], files['My Notes/b é.md'], files['c.txt']]);
  assert.ok(
    Math.abs(drop.position.x - 300) <= 2 && Math.abs(drop.position.y - 200) <= 2,
    JSON.stringify(drop.position),
  );
  const over = events.filter((e) => e.event === 'quillane://drag-over').at(-1).payload;
  assert.ok(
    Math.abs(over.position.x - 300) <= 2 && Math.abs(over.position.y - 200) <= 2,
    JSON.stringify(over.position),
  );

  assert.deepEqual(await app.script('return window.__pageDragEvents;'), [], "the page's own drag events saw nothing");
  assert.equal(
    await app.script('return window.__sameDocument === true && location.href;'),
    'quillane://localhost/index.html',
  );
});

test('a drag that passes over the window and is let go elsewhere ends with a leave and drops nothing', async () => {
  const dir = tempDir('quillane-e2e-drop-');
  const file = writeFiles(dir, { 'a.md': '# A\n' })['a.md'];
  const origin = await pageOrigin();

  const outcome = await drag(
    [SOURCE, { x: origin.x + 400, y: origin.y + 300 }, { x: 1450, y: 700 }],
    [pathToFileURL(file).href],
  );
  assert.equal(outcome, 'not dropped');

  const names = (await eventsUntil('quillane://drag-leave')).map((e) => e.event);
  assert.equal(names[0], 'quillane://drag-enter');
  assert.equal(names.at(-1), 'quillane://drag-leave');
  assert.ok(!names.includes('quillane://drag-drop'), names.join());
  assert.deepEqual(await app.script('return window.__pageDragEvents;'), []);
});
