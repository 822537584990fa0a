// Large documents opened from outside the library: their start is shown
// before the whole is read, a newer choice ends their read, and the source
// view shows a file of one long line at once and keeps the page answering.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { App, launchPlain, tempDir, writeFiles } from './lib/app.js';
import { documentMenu } from './lib/library.js';

// One line of several megabytes without a space: laid out whole, it froze the
// page for seconds.
const LINE_BYTES = 4_000_000;
const line = `START${'x'.repeat(LINE_BYTES - 8)}END`;
const sections = Array.from(
  { length: 20_000 },
  (_, i) => `## Section ${i}\n\nSome text of section ${i}, long enough to wrap in a narrow pane.\n`,
).join('\n');
const docs = writeFiles(tempDir('quillane-e2e-opening-'), {
  'small.md': '# Small\n\nA short note.\n',
  'line.md': line,
  'sections.md': sections,
});

let app;
before(async () => {
  app = await App.start({ documents: [docs['small.md']] });
  await app.waitForDocument('small.md');
});
after(async () => {
  await app?.stop();
});

// Watches the page from now on: the longest time its main thread did not come
// back to a zero-delay timer, when the source view first held `marker`, and
// when the page logged that the outside document was read whole.
const WATCH = `
  var watch = window.__watch = { longest: 0, shown: null, read: null, start: performance.now() };
  var beat = performance.now();
  (function heartbeat() {
    var now = performance.now();
    watch.longest = Math.max(watch.longest, now - beat);
    beat = now;
    if (!watch.stopped) setTimeout(heartbeat, 0);
  })();
  var marker = arguments[0];
  var observer = new MutationObserver(function () {
    var first = document.querySelector('.markdown-source .source-stretch');
    if (watch.shown === null && first && first.textContent.indexOf(marker) === 0) watch.shown = performance.now() - watch.start;
  });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  var log = console.log;
  console.log = function (first) {
    if (first === '✅ External file opened successfully' && watch.read === null) watch.read = performance.now() - watch.start;
    return log.apply(this, arguments);
  };`;

const copyAll = `
  document.execCommand('selectAll');
  var data = new DataTransfer();
  document.dispatchEvent(new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true }));
  var text = data.getData('text/plain');
  document.getSelection().removeAllRanges();
  return { length: text.length, start: text.slice(0, 5), end: text.slice(-3), breaks: text.split('\\n').length - 1 };`;

test('the source view shows a one-line file of megabytes at once, stays answering, and copies it whole', async () => {
  await documentMenu(app, 'Source');
  await app.waitInPage(
    'the source view',
    "return document.querySelector('.markdown-source .source-stretch') !== null;",
  );
  await app.script(WATCH, 'START');
  assert.equal((await launchPlain(app.env, [docs['line.md']])).code, 0);
  await app.waitInPage('the whole file read', 'return window.__watch.read !== null;', 30_000);
  const opened = await app.script('return window.__watch;');
  assert.ok(
    opened.shown !== null && opened.shown < opened.read,
    `start shown at ${opened.shown} ms, whole read at ${opened.read} ms`,
  );

  // Down a screen a frame, twenty times, then to its end.
  await app.script(`var scroller = document.querySelector('.markdown-content');
    var steps = 0;
    (function step() {
      if (++steps > 20) return (window.__scrolled = true);
      scroller.scrollTop += scroller.clientHeight;
      requestAnimationFrame(function () { requestAnimationFrame(step); });
    })();`);
  await app.waitInPage('twenty screens scrolled', 'return window.__scrolled === true;', 60_000);
  await app.waitInPage(
    'the end of the line in view',
    `var scroller = document.querySelector('.markdown-content');
     scroller.scrollTop = scroller.scrollHeight;
     var stretches = document.querySelectorAll('.markdown-source .source-stretch');
     var last = stretches[stretches.length - 1];
     if (!last || last.textContent.slice(-3) !== 'END') return false;
     var view = scroller.getBoundingClientRect(), box = last.getBoundingClientRect();
     return box.bottom <= view.bottom + 1 && box.bottom > view.top;`,
    30_000,
  );
  const watched = await app.script('window.__watch.stopped = true; return window.__watch;');
  // Laid out whole, the line held the page for seconds. On an idle machine no
  // task here takes 100 ms; the bound leaves room for a machine shared by many.
  assert.ok(watched.longest < 2500, `the page stalled ${Math.round(watched.longest)} ms`);
  const held = await app.script("return document.querySelectorAll('.markdown-source .source-stretch').length;");
  assert.ok(held > 0 && held < 100, `${held} stretches hold text`);
  assert.deepEqual(await app.script(copyAll), { length: line.length, start: 'START', end: 'END', breaks: 0 });
});

test('a large document from outside shows its start before it is read, and a click on another ends its read', async () => {
  if (!(await app.script("return document.querySelector('.markdown-source') !== null;")))
    await documentMenu(app, 'Source');
  // The moment its start is shown, small.md is clicked in Recent Files.
  await app.script(
    `${WATCH}
    var clicker = new MutationObserver(function () {
      var first = document.querySelector('.markdown-source .source-stretch');
      if (!first || first.textContent.indexOf('## Section 0\\n') !== 0) return;
      clicker.disconnect();
      watch.clicked = performance.now() - watch.start;
      Array.from(document.querySelectorAll('.recent-file-item')).find(function (item) {
        return item.querySelector('.recent-file-name').textContent === 'small.md';
      }).click();
    });
    clicker.observe(document.body, { childList: true, subtree: true, characterData: true });`,
    '## Section 0',
  );
  assert.equal((await launchPlain(app.env, [docs['sections.md']])).code, 0);
  await app.waitForOutput(`Reading given up for a newer selection: ${docs['sections.md']}`, 30_000);
  // A click in Recent Files also ends the source view.
  await app.waitForDocument('small.md');
  const watched = await app.script('window.__watch.stopped = true; return window.__watch;');
  assert.ok(watched.clicked !== undefined, 'the start was shown');
  assert.equal(watched.read, null, 'the outside document was read whole');
  const recent = await app.script(
    "return Array.from(document.querySelectorAll('.recent-file-name'), (e) => e.textContent);",
  );
  assert.ok(!recent.includes('sections.md'), `Recent Files: ${recent}`);
});

test('printing in the source view prints the whole source', async () => {
  if (!(await app.script("return document.querySelector('.markdown-source') !== null;")))
    await documentMenu(app, 'Source');
  await app.script(WATCH, '## Section 0');
  assert.equal((await launchPlain(app.env, [docs['sections.md']])).code, 0);
  await app.waitInPage('the whole file read', 'return window.__watch.read !== null;', 30_000);
  await documentMenu(app, 'Print');
  // The whole source is laid out before the dialog opens.
  await app.waitForOutput('✅ Print dialog opened', 60_000);
  const printed = await app.script(
    "return Array.from(document.querySelectorAll('.markdown-source .source-stretch'), (s) => s.textContent).join('');",
  );
  assert.equal(printed.length, sections.length);
  assert.ok(printed === sections, 'the source as it is');
});
