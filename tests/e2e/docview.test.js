// Documents written against the page: ones that try to draw over its
// controls, and ones too complex to render, which must end as source without
// freezing the page.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { App, By, launchPlain, tempDir, writeFiles } from './lib/app.js';

const overlay = (name, element) => `# ${name}\n\n${element}\n\nAfter the overlay.\n`;
const hostile = {
  'fixed.md': overlay('Fixed', '<div style="position: fixed; inset: 0; width: 100vw; height: 100vh; z-index: 2147483647; background: red">cover</div>'),
  'absolute.md': overlay('Absolute', '<div style="position: absolute; top: -300px; left: -600px; width: 4000px; height: 600px; z-index: 99999; background: red">off the pane</div>'),
  'transform.md': overlay('Transform', '<div style="transform: translate(-400px, -400px) scale(30); background: red">grown</div>'),
};
const complex = {
  'nested.md': Array.from({ length: 3000 }, (_, i) => `${'  '.repeat(i)}- level ${i}`).join('\n'),
  'table.md': `|${' h |'.repeat(2000)}\n|${'---|'.repeat(2000)}\n` + `|${' c |'.repeat(2000)}\n`.repeat(50),
};
const docs = writeFiles(tempDir('quillane-e2e-docview-'), { ...hostile, ...complex });

let app;
before(async () => {
  app = await App.start();
});
after(async () => {
  await app?.stop();
});

async function open(name) {
  assert.equal((await launchPlain(app.env, [docs[name]])).code, 0);
}

for (const name of Object.keys(hostile)) {
  test(`a document drawing ${name.replace('.md', '')} stays in its pane: the options button is clickable`, async () => {
    await open(name);
    await app.waitForDocument(name);
    // A click that lands on anything but the button fails in the driver.
    await app.driver.findElement(By.css('button[aria-label="Document options"]')).click();
    await app.driver.findElement(By.xpath("//div[@role='menuitem'][normalize-space()='Source']")).click();
    await app.waitInPage('the source view', "return document.querySelector('.markdown-source') !== null;");
    await app.driver.findElement(By.css('button[aria-label="Document options"]')).click();
    await app.driver.findElement(By.xpath("//div[@role='menuitem'][starts-with(normalize-space(),'Preview')]")).click();
    await app.waitInPage('the rendered view', "return document.querySelector('.markdown-body h1') !== null;");
    const layout = await app.script(`
      var pane = document.querySelector('.markdown-content').getBoundingClientRect();
      var body = document.querySelector('.markdown-body');
      var title = document.querySelector('.file-titlebar').getBoundingClientRect();
      var hit = document.elementFromPoint(title.left + 5, title.top + title.height / 2);
      var sidebar = document.querySelector('.resizable-left').getBoundingClientRect();
      var side = document.elementFromPoint(sidebar.left + sidebar.width / 2, sidebar.top + sidebar.height / 2);
      return { title: !!hit && !body.contains(hit), sidebar: !!side && !body.contains(side), paneTop: pane.top >= title.bottom - 1 };`);
    assert.deepEqual(layout, { title: true, sidebar: true, paneTop: true });
  });
}

for (const [name, reason] of [
  ['nested.md', /nesting \d+ levels deep/],
  ['table.md', /a table of \d+\+ cells/],
]) {
  test(`a document too complex to render (${name}) is shown as source with a notice`, async () => {
    await open(name);
    // Each poll is a script the page has to answer while the document is prepared.
    await app.waitInPage(
      'the notice',
      `var notice = document.querySelector('.render-notice');
       return notice !== null && ${reason}.test(notice.textContent);`,
      30_000,
    );
    const shown = await app.script(`return {
      notice: document.querySelector('.render-notice').textContent,
      source: document.querySelector('.markdown-source code').textContent.length,
      rendered: document.querySelector('.markdown-body') !== null,
    };`);
    assert.match(shown.notice, reason);
    assert.equal(shown.source, complex[name].length);
    assert.equal(shown.rendered, false);
  });
}
