// Documents from outside the app: one named at launch, one handed over by a
// second launch while the window is open, and one written to attack the page.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { App, APP_ORIGIN, By, launchPlain, tempDir, writeFiles } from './lib/app.js';

const docs = writeFiles(tempDir('quillane-e2e-docs-'), {
  'a.md': '# Alpha\n\nSome **bold** text.\n\n- one\n- two\n',
  'b.md': '# Beta\n\nForwarded.\n',
  'hostile.md': [
    '# Still rendered',
    '',
    '<img src="x" onerror="window.__pwned = 1">',
    '',
    '[click me](javascript:window.__pwned=2)',
    '',
    '<script>window.__pwned = 3</script>',
    '',
    'Closing paragraph.',
    '',
  ].join('\n'),
});

let app;
before(async () => {
  app = await App.start({ documents: [docs['a.md']] });
});
after(async () => {
  await app?.stop();
});

const rendered = () =>
  app.script(`var body = document.querySelector('.markdown-body');
    return { h1: body.querySelector('h1').textContent, html: body.innerHTML };`);

test('a file named at launch is collected by the page and shown', async () => {
  await app.waitForOutput(`📂 Frontend requested pending files: ["${docs['a.md']}"]`);
  await app.waitForDocument('a.md');
  const { h1, html } = await rendered();
  assert.equal(h1, 'Alpha');
  assert.match(html, /<strong>bold<\/strong>/);
  assert.match(html, /<li>one<\/li>\s*<li>two<\/li>/);
});

test('a second launch hands its file to the running window and exits', async () => {
  const second = await launchPlain(app.env, [docs['b.md']]);
  assert.deepEqual([second.code, second.signal], [0, null], second.output);
  await app.waitForDocument('b.md');
  assert.equal((await rendered()).h1, 'Beta');
  assert.match(app.output, new RegExp(`📂 File opened via association: ${docs['b.md']}\n`));
  assert.deepEqual(
    (await app.windowTitles()).filter((t) => t.startsWith('Quillane')),
    ['Quillane - b.md'],
  );
});

test('a document that carries script runs none of it and renders the rest', async () => {
  assert.equal((await launchPlain(app.env, [docs['hostile.md']])).code, 0);
  await app.waitForDocument('hostile.md');
  // The image's source does not exist, so its error event has fired once it is complete.
  await app.waitInPage('the broken image to fail', "return document.querySelector('.markdown-body img').complete;");
  await app.script(
    "window.__clicked = false; window.addEventListener('click', function () { window.__clicked = true; }, true);",
  );
  await app.driver
    .findElement(By.xpath("//div[contains(@class,'markdown-body')]//a[normalize-space()='click me']"))
    .click();
  // Seen on its way down, so handled by the time the next script runs; the
  // link's own script could only run from its href, which is checked below.
  await app.waitInPage('the click to reach the window', 'return window.__clicked;');

  const page = await app.script(`var body = document.querySelector('.markdown-body');
    return {
      pwned: typeof window.__pwned,
      h1: body.querySelector('h1').textContent,
      last: Array.from(body.querySelectorAll('p')).pop().textContent,
      scripts: body.querySelectorAll('script').length,
      handlers: Array.from(body.querySelectorAll('*')).flatMap(function (el) {
        return el.getAttributeNames().filter(function (n) { return n.indexOf('on') === 0; });
      }),
      hrefs: Array.from(body.querySelectorAll('a')).map(function (a) { return a.getAttribute('href'); }),
      img: body.querySelector('img').getAttribute('src'),
    };`);
  assert.deepEqual(page, {
    pwned: 'undefined',
    h1: 'Still rendered',
    last: 'Closing paragraph.',
    scripts: 0,
    handlers: [],
    hrefs: [null],
    img: 'x',
  });
  assert.equal(await app.driver.getCurrentUrl(), `${APP_ORIGIN}/index.html`);
  assert.equal((await app.driver.getAllWindowHandles()).length, 1);
});
