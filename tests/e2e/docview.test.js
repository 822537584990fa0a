// Documents written against the page: ones that try to draw over its
// controls, and ones too complex to render, which must end as source without
// freezing the page.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { App, By, launchPlain, tempDir, writeFiles } from './lib/app.js';
import { documentMenu } from './lib/library.js';

const overlay = (name, element) => `# ${name}\n\n${element}\n\nAfter the overlay.\n`;
const hostile = {
  'fixed.md': overlay(
    'Fixed',
    '<div style="position: fixed; inset: 0; width: 100vw; height: 100vh; z-index: 2147483647; background: red">cover</div>',
  ),
  'absolute.md': overlay(
    'Absolute',
    '<div style="position: absolute; top: -300px; left: -600px; width: 4000px; height: 600px; z-index: 99999; background: red">off the pane</div>',
  ),
  'transform.md': overlay(
    'Transform',
    '<div style="transform: translate(-400px, -400px) scale(30); background: red">grown</div>',
  ),
};
const complex = {
  'nested.md': Array.from({ length: 3000 }, (_, i) => `${'  '.repeat(i)}- level ${i}`).join('\n'),
  'table.md': `|${' h |'.repeat(2000)}\n|${'---|'.repeat(2000)}\n` + `|${' c |'.repeat(2000)}\n`.repeat(50),
};
// Long enough that only the pieces near the view hold nodes.
const SECTIONS = 1500;
const long = Array.from(
  { length: SECTIONS },
  (_, i) =>
    `## Section ${i}\n\nA paragraph with *emphasis* and \`code\`, long enough to wrap across a line or two of the pane, as notes do.\n\n- one\n- two\n`,
).join('\n');
const docs = writeFiles(tempDir('quillane-e2e-docview-'), { ...hostile, ...complex, 'long.md': long });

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
      120_000,
    );
    // The source holds text only near the view; Select All and Copy give all of it.
    const shown = await app.script(`document.execCommand('selectAll');
      var copied = new DataTransfer();
      document.dispatchEvent(new ClipboardEvent('copy', { clipboardData: copied, bubbles: true, cancelable: true }));
      document.getSelection().removeAllRanges();
      return {
        notice: document.querySelector('.render-notice').textContent,
        source: copied.getData('text/plain').length,
        rendered: document.querySelector('.markdown-body') !== null,
      };`);
    assert.match(shown.notice, reason);
    assert.equal(shown.source, complex[name].length);
    assert.equal(shown.rendered, false);
  });
}

const SECTION_HEADINGS = "return document.querySelectorAll('.markdown-body h2').length;";

test('a long document holds nodes only near the view, and scrolled to its end shows its last section', async () => {
  await open('long.md');
  await app.waitForDocument('long.md');
  await app.waitInPage(
    'the whole document',
    "return !document.querySelector('.markdown-body').hasAttribute('aria-busy');",
    120_000,
  );
  const held = await app.script(SECTION_HEADINGS);
  assert.ok(held > 0 && held < SECTIONS / 2, `${held} of ${SECTIONS} sections hold nodes`);
  await app.script("var s = document.querySelector('.markdown-content'); s.scrollTop = s.scrollHeight;");
  // The last piece is filled on the next frame; its height may differ from the
  // estimate, and the view stays at the end meanwhile.
  await app.waitInPage(
    'the last section in view, at the end',
    `var scroller = document.querySelector('.markdown-content');
     var last = Array.from(document.querySelectorAll('.markdown-body h2')).pop();
     if (!last || last.textContent !== 'Section ${SECTIONS - 1}') return false;
     var view = scroller.getBoundingClientRect(), box = last.getBoundingClientRect();
     return box.top >= view.top && box.bottom <= view.bottom && scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;`,
  );
  assert.ok((await app.script(SECTION_HEADINGS)) < SECTIONS / 2);
});

// Printing lays out the document as it is in the page when the print job
// runs, after the dialog: every section must be there by then.
test('printing a long document prints all of it', async () => {
  await documentMenu(app, 'Print');
  await app.waitForOutput('✅ Print dialog opened');
  const headings = await app.script(
    "return Array.from(document.querySelectorAll('.markdown-body h2'), (h) => h.textContent);",
  );
  assert.deepEqual(
    headings,
    Array.from({ length: SECTIONS }, (_, i) => `Section ${i}`),
  );
});
