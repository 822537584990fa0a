// Documents built to be slow to convert or to lay out: each must end shown,
// rendered or as source with the notice, and the page must keep answering
// meanwhile. Sizes are scaled down to run in seconds, yet each took the page
// far beyond its bound before the view was made to hold.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { App, launchPlain, tempDir, writeFiles } from './lib/app.js';

const repeat = (text, times) => text.repeat(times);
// name: [text, outcome]; 'rendered' or the notice's reason.
const bombs = {
  'unclosed-divs.md': [repeat('<div>\n', 5_000), /a block of more than 2048 elements/],
  'nested-spans.md': [repeat('<span>', 5_000), /a block of more than 2048 elements/],
  'emphasis.md': [repeat('*a', 6_000), /a block of more than 2048 elements/],
  'links.md': [repeat('[a](b)', 3_000), /a block of more than 2048 elements/],
  'link-titles.md': [repeat('a[b](c', 150), /rendered/],
  // Just past the table limit of 1,000 cells (a header and 100 rows of 10).
  'wide-table.md': [
    `|${repeat(' h |', 10)}\n|${repeat('---|', 10)}\n` + repeat(`|${repeat(' c |', 10)}\n`, 100),
    /a table of 1010\+ cells/,
  ],
  'deep-list.md': [Array.from({ length: 100 }, (_, i) => `${'  '.repeat(i)}- level ${i}`).join('\n'), /nesting/],
  'long-word.md': [`# Word\n\n${repeat('a', 1 << 16)}\n`, /a line of more than 16384 characters/],
  'longer-word.md': [`# Word\n\n${repeat('a', 160_000)}\n`, /a block of more than 128 KB/],
  'word-under-the-limit.md': [`# Word\n\n${repeat('a', 8_000)}\n`, /rendered/],
  'long-line.md': [`# Words\n\n${repeat('word ', 40_000)}\n`, /a block of more than 128 KB/],
};
const docs = writeFiles(tempDir('quillane-e2e-bombs-'), {
  ...Object.fromEntries(Object.entries(bombs).map(([name, [text]]) => [name, text])),
  // Shown between two bombs, so that each starts from a page holding little.
  'plain.md': '# Plain\n',
});

// The page's longest task, seen as the longest gap between zero-delay timers,
// until the document is rendered or refused: the source view that follows a
// notice bounds its own tasks. The goal is 100 ms on an idle machine; these
// tests run beside others on a busy one, where any task is stretched, so the
// bound adds the longest task of opening a one-line document just before.
const LONGEST_TASK_MS = 400;
const PROBE = `
  var probe = (window.__quillaneProbe = { longest: 0, last: performance.now(), on: true });
  (function beat() {
    if (!probe.on) return;
    var now = performance.now();
    probe.longest = Math.max(probe.longest, now - probe.last);
    probe.last = now;
    if (probe.on) setTimeout(beat, 0);
  })();
  // A refused document leaves the rendered block empty and no longer busy,
  // before the source view is built.
  var before = document.querySelector('.render-notice');
  new MutationObserver(function (changes, observer) {
    var notice = document.querySelector('.render-notice');
    var body = document.querySelector('.markdown-body');
    var refused = body !== null && body.childElementCount === 0 && !body.hasAttribute('aria-busy');
    if (!refused && (!notice || notice === before)) return;
    observer.disconnect();
    probe.longest = Math.max(probe.longest, performance.now() - probe.last);
    probe.on = false;
  }).observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['aria-busy'] });`;

let app;
before(async () => {
  app = await App.start();
});
after(async () => {
  await app?.stop();
});

// Opens the plain document, then the bomb, and answers the bomb's outcome, its
// longest task and the plain document's.
async function openAndWatch(name) {
  await app.script(PROBE);
  assert.equal((await launchPlain(app.env, [docs['plain.md']], 30_000)).code, 0);
  await app.waitInPage(
    'the plain document',
    "return document.querySelector('.markdown-body h1')?.textContent === 'Plain';",
    30_000,
  );
  const plain = await app.script('window.__quillaneProbe.on = false; return window.__quillaneProbe.longest;');
  await app.script(PROBE);
  assert.equal((await launchPlain(app.env, [docs[name]], 30_000)).code, 0);
  const shown = await app.waitInPage(
    'the document rendered whole or its notice',
    `if (!document.title.includes(${JSON.stringify(name)}) && !document.querySelector('.file-titlebar')?.textContent.includes(${JSON.stringify(name)})) return null;
     var notice = document.querySelector('.render-notice');
     if (notice) return notice.textContent;
     var body = document.querySelector('.markdown-body');
     return body && body.childElementCount > 0 && !body.hasAttribute('aria-busy') ? 'rendered' : null;`,
    60_000,
  );
  const longest = await app.script('window.__quillaneProbe.on = false; return window.__quillaneProbe.longest;');
  return { shown, longest, plain };
}

for (const [name, [text, outcome]] of Object.entries(bombs)) {
  test(`${name.replace('.md', '')} (${Math.round(text.length / 1024)} KB) ends shown, and the page keeps answering`, async () => {
    const tries = [await openAndWatch(name)];
    assert.match(tries[0].shown, outcome);
    // A freeze comes back on every open; a busy machine's pause rarely twice
    // in a row, so an open over the bound is tried once more.
    if (tries[0].longest > LONGEST_TASK_MS + tries[0].plain) tries.push(await openAndWatch(name));
    const last = tries.at(-1);
    assert.match(last.shown, outcome);
    assert.ok(
      last.longest <= LONGEST_TASK_MS + last.plain,
      `the page's longest task took ${tries.map((t) => `${Math.round(t.longest)} ms (${Math.round(t.plain)} ms for a plain document)`).join(', then ')}`,
    );
  });
}
