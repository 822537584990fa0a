// The frameless window as a Linux desktop user meets it, with real X input
// where WebDriver cannot reach: resizing from the window's own edges down to
// its minimum size, the web view's own menu and keys, Save as PDF's file, and
// a reveal that no program can carry out.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { App, eventually, makeHome, tempDir, writeFiles } from './lib/app.js';
import { documentMenu } from './lib/library.js';

const OUTPUT = process.env.QUILLANE_E2E_OUTPUT
  ? path.join(process.env.QUILLANE_E2E_OUTPUT, 'desktop')
  : tempDir('quillane-e2e-desktop-');
fs.mkdirSync(OUTPUT, { recursive: true });

const docs = writeFiles(tempDir('quillane-e2e-desktop-docs-'), {
  'guide.md': '# Reading guide\n\nPlain words and a [link](https://example.org/) to follow.\n',
});

const xdotool = (...args) => promisify(execFile)('xdotool', args.map(String));

// The colour on screen at the window's bottom-left pixel, outside the page's
// rounded corner: what the window shows there, as rrggbb.
async function cornerColour(app) {
  const { x, y, height } = await app.driver.manage().window().getRect();
  const { stdout } = await promisify(execFile)(process.env.QUILLANE_X_HELPER, ['pixel', String(x), String(y + height - 1)]);
  return stdout.trim();
}
const channels = (rrggbb) => [0, 2, 4].map((i) => parseInt(rrggbb.slice(i, i + 2), 16));

// A drag with the first button from one screen point to another, in steps,
// as a hand makes it.
async function drag(from, to) {
  await xdotool('mousemove', from.x, from.y);
  await sleep(150);
  await xdotool('mousedown', 1);
  await sleep(300);
  await xdotool('mousemove', Math.round((from.x + to.x) / 2), Math.round((from.y + to.y) / 2));
  await sleep(150);
  await xdotool('mousemove', to.x, to.y);
  await sleep(150);
  await xdotool('mouseup', 1);
}

describe('the window under a real pointer', () => {
  let app;
  before(async () => {
    app = await App.start({ documents: [docs['guide.md']] });
    await app.waitForDocument('guide.md');
    await app.painted();
  });
  after(async () => {
    await app?.stop();
  });

  const rect = async () => {
    const { x, y, width, height } = await app.driver.manage().window().getRect();
    return { x, y, width, height };
  };
  // The screen point at the middle of the first element that matches, with
  // the page's own view of what lies there.
  async function screenPoint(css) {
    const window = await rect();
    const found = await app.script(
      `var r = document.querySelector(arguments[0]).getBoundingClientRect();
       var x = r.left + Math.min(r.width / 2, 20), y = r.top + r.height / 2;
       return { x: x, y: y, menuBar: window.outerHeight - window.innerHeight };`,
      css,
    );
    return { x: Math.round(window.x + found.x), y: Math.round(window.y + found.menuBar + found.y) };
  }

  test('resizes from an edge and a corner, down to a size that keeps every control in reach', async () => {
    const start = await rect();
    await drag({ x: start.x + 1, y: start.y + 300 }, { x: start.x + 61, y: start.y + 300 });
    await eventually('the left edge to follow', async () => {
      const now = await rect();
      return (now.x === start.x + 60 && now.width === start.width - 60) || now;
    });

    const edged = await rect();
    const corner = { x: edged.x + edged.width - 2, y: edged.y + edged.height - 2 };
    await drag(corner, { x: corner.x - 100, y: corner.y - 80 });
    await eventually('the corner to follow', async () => {
      const now = await rect();
      return (now.width === edged.width - 100 && now.height === edged.height - 80 && now.x === edged.x) || now;
    });

    // Far past the minimum: the page keeps 600 by 400.
    const cornered = await rect();
    const from = { x: cornered.x + cornered.width - 2, y: cornered.y + cornered.height - 2 };
    await drag(from, { x: cornered.x + 50, y: cornered.y + 50 });
    await app.waitInPage('the smallest page', 'return window.innerWidth === 600 && window.innerHeight === 400;');
    fs.writeFileSync(path.join(OUTPUT, 'smallest.png'), await app.screenshot());
    const outside = await app.script(`
      var w = window.innerWidth, h = window.innerHeight;
      return Array.from(document.querySelectorAll('button, .tree-item, .recent-file-item, .title-text'))
        .filter(function (e) { var r = e.getBoundingClientRect(); return r.width > 0 && (r.left < 0 || r.top < 0 || r.right > w + 0.5 || r.bottom > h + 0.5); })
        .map(function (e) { return e.className || e.getAttribute('aria-label'); });`);
    assert.deepEqual(outside, []);
    await app.driver.manage().window().setRect({ width: 1200, height: 600 });
    await app.waitInPage('the larger page', 'return window.innerWidth === 1200;');
  });

  test('its corners are light in the light scheme', async () => {
    const colour = await cornerColour(app);
    assert.ok(channels(colour).every((c) => c >= 0xc0), colour);
  });

  test("the web view's own menu offers copying and selecting, never navigation", async () => {
    const menus = () => app.output.split('\n').filter((line) => line.startsWith('context menu:'));
    const menuAt = async (point) => {
      const before = menus().length;
      await xdotool('mousemove', point.x, point.y);
      await xdotool('click', 3);
      await eventually('the menu', async () => menus().length > before || menus());
      // The open menu holds the keyboard: Escape closes it.
      await xdotool('key', 'Escape');
      return menus()[before];
    };
    assert.equal(await menuAt(await screenPoint('.markdown-body a')), 'context menu: [Copy Link Address] [Select All] [Inspect Element]');
    const heading = await screenPoint('.markdown-body h1');
    assert.equal(await menuAt(heading), 'context menu: [Select All] [Inspect Element]');
    await app.script("getSelection().selectAllChildren(document.querySelector('.markdown-body h1'));");
    assert.equal(await menuAt(heading), 'context menu: [Copy] [Select All] [Inspect Element]');
  });

  test('reload keys leave the page as it is', async () => {
    await app.script(`window.__keys = [];
      addEventListener('keydown', function (e) {
        if (e.key !== 'Control' && e.key !== 'Shift') window.__keys.push((e.ctrlKey ? 'ctrl+' : '') + (e.shiftKey ? 'shift+' : '') + e.key);
      }, true);`);
    const heading = await screenPoint('.markdown-body h1');
    await xdotool('mousemove', heading.x, heading.y);
    await xdotool('click', 1);
    for (const key of ['F5', 'ctrl+r', 'ctrl+shift+r', 'shift+F5', 'ctrl+F5', 'x']) await xdotool('key', key);
    // Keys arrive in order: once the last has reached this page, a reload
    // would already have replaced it.
    await app.waitInPage('the last key', "return (window.__keys || []).indexOf('x') >= 0;");
    assert.deepEqual(await app.script('return window.__keys;'), ['F5', 'ctrl+r', 'ctrl+shift+R', 'shift+F5', 'ctrl+F5', 'x']);
    assert.ok(await app.script("return document.querySelector('.markdown-body h1') !== null;"));
  });
});

describe('document actions on this desktop, in the dark scheme', () => {
  let app;
  let papers;
  before(async () => {
    const home = makeHome();
    papers = path.join(home, 'Papers');
    fs.mkdirSync(papers);
    fs.writeFileSync(path.join(home, '.config', 'user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/Papers"\n');
    // QUILLANE_TEST_PRINT: the test build writes the print settings it made
    // and prints a PDF without the dialog.
    app = await App.start({ home, documents: [docs['guide.md']], env: { QUILLANE_TEST_PRINT: '1', GTK_THEME: 'Adwaita:dark' } });
    await app.waitForDocument('guide.md');
  });

  test('the corners are dark too, not the light wedges of a white web view', async () => {
    await app.painted();
    const colour = await cornerColour(app);
    assert.ok(channels(colour).every((c) => c <= 0x60), colour);
  });
  after(async () => {
    await app?.stop();
  });

  test('Save as PDF writes the document, titled with its name, to the Documents folder', async () => {
    const pageTitle = await app.script('return document.title;');
    await documentMenu(app, 'Save as PDF');
    await app.waitForOutput('🔧 Test print settings:');
    const line = app.output.split('\n').find((l) => l.startsWith('🔧 Test print settings:'));
    const settings = JSON.parse(line.slice('🔧 Test print settings:'.length));
    assert.equal(settings.printer, 'Print to File');
    assert.equal(settings['output-file-format'], 'pdf');
    assert.equal(settings['output-basename'], 'guide');
    assert.equal(settings['output-dir'], `file://${papers}`);

    const pdf = path.join(papers, 'guide.pdf');
    await eventually('the PDF', async () => fs.existsSync(pdf) && fs.readFileSync(pdf, 'latin1').includes('%%EOF'), 30_000);
    assert.match(fs.readFileSync(pdf, 'latin1'), /\/Title \(guide\.md\)/);
    await app.waitInPage("the page's own title again", `return document.title === ${JSON.stringify(pageTitle)};`);
  });

  test('Show in File Manager with no program to show the file says so', async () => {
    await documentMenu(app, 'Show in File Manager');
    await app.waitForOutput('❌ Error showing in Finder:');
    assert.ok(!app.output.includes('✅ File revealed in Finder'), app.output);
  });
});
