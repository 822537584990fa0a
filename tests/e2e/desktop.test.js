// The frameless window as a Linux desktop user meets it, with real X input
// where WebDriver cannot reach: resizing from the window's own edges down to
// its minimum size, the web view's own menu and keys, Save as PDF's file, a
// reveal that no program can carry out, and lists in either text direction.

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
  'guide.md': [
    '# Reading guide',
    '',
    'Plain words and a [link](https://example.org/) to follow.',
    '',
    '- פריט ראשון',
    '  - פריט מקונן',
    '',
    '9. תשע',
    '10. עשר',
    '',
    '- פסקה ראשונה',
    '',
    '- an English paragraph',
    '',
  ].join('\n'),
});

const xdotool = (...args) => promisify(execFile)('xdotool', args.map(String));

// The colour on screen at the window's bottom-left pixel, outside the page's
// rounded corner: what the window shows there, as rrggbb.
async function cornerColour(app) {
  const { x, y, height } = await app.driver.manage().window().getRect();
  const { stdout } = await promisify(execFile)(process.env.QUILLANE_X_HELPER, [
    'pixel',
    String(x),
    String(y + height - 1),
  ]);
  return stdout.trim();
}
const channels = (rrggbb) => [0, 2, 4].map((i) => parseInt(rrggbb.slice(i, i + 2), 16));

// Where each list item's marker is drawn, beside its first line of text. The
// items' text is made transparent and their markers black, so that whatever
// is drawn on a line is its marker; the screenshot is read back through a
// canvas in the page. For each item: its first line of text and the ink of
// the marker on that line, as runs of columns with the height each covers.
async function listMarkers(app) {
  await app.script(`var style = document.createElement('style');
    style.id = 'marker-ink';
    style.textContent = '.markdown-body li, .markdown-body li > p { color: transparent; }' +
      '.markdown-body li::marker, .markdown-body li::before, .markdown-body li > p::before { color: #000; }';
    document.head.append(style);
    document.querySelector('.markdown-body li').scrollIntoView();`);
  await app.painted();
  const picture = (await app.screenshot()).toString('base64');
  await app.script('document.getElementById("marker-ink").remove();');
  return app.driver.executeAsyncScript(
    `var done = arguments[arguments.length - 1], picture = new Image();
    picture.onload = function () {
      var canvas = document.createElement('canvas');
      canvas.width = picture.width;
      canvas.height = picture.height;
      var context = canvas.getContext('2d');
      context.drawImage(picture, 0, 0);
      // The document's pane without its scroll bar.
      var pane = document.querySelector('.markdown-content'), paneLeft = pane.getBoundingClientRect().left;
      done(Array.from(document.querySelectorAll('.markdown-body li')).map(function (item) {
        var holder = item.querySelector(':scope > p') || item;
        var text = Array.from(holder.childNodes).find(function (n) { return n.nodeType === 3 && n.data.trim(); });
        var range = document.createRange();
        range.selectNodeContents(text);
        var line = range.getClientRects()[0];
        var top = Math.ceil(line.top), bottom = Math.floor(line.bottom), left = Math.ceil(paneLeft), right = Math.floor(paneLeft + pane.clientWidth);
        var pixels = context.getImageData(left, top, right - left, bottom - top).data;
        var paper = pixels.slice(0, 3), columns = [];
        for (var x = 0; x < right - left; x++) {
          var rows = [];
          for (var y = 0; y < bottom - top; y++) {
            var i = (y * (right - left) + x) * 4;
            if (Math.abs(pixels[i] - paper[0]) + Math.abs(pixels[i + 1] - paper[1]) + Math.abs(pixels[i + 2] - paper[2]) > 90) rows.push(y);
          }
          if (rows.length) columns.push({ x: left + x, top: rows[0], bottom: rows[rows.length - 1] });
        }
        var runs = [];
        columns.forEach(function (c) {
          var last = runs[runs.length - 1];
          if (last && c.x === last.right + 1) { last.right = c.x; last.top = Math.min(last.top, c.top); last.bottom = Math.max(last.bottom, c.bottom); }
          else runs.push({ left: c.x, right: c.x, top: c.top, bottom: c.bottom });
        });
        return { text: text.data.trim(), textLeft: line.left, textRight: line.right, runs: runs.map(function (r) { return { left: r.left, right: r.right + 1, height: r.bottom - r.top + 1 }; }) };
      }));
    };
    picture.src = 'data:image/png;base64,' + arguments[0];`,
    picture,
  );
}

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
    assert.ok(
      channels(colour).every((c) => c >= 0xc0),
      colour,
    );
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
    assert.equal(
      await menuAt(await screenPoint('.markdown-body a')),
      'context menu: [Copy Link Address] [Select All] [Inspect Element]',
    );
    const heading = await screenPoint('.markdown-body h1');
    assert.equal(await menuAt(heading), 'context menu: [Select All] [Inspect Element]');
    await app.script("getSelection().selectAllChildren(document.querySelector('.markdown-body h1'));");
    assert.equal(await menuAt(heading), 'context menu: [Copy] [Select All] [Inspect Element]');
  });

  test('a list item takes its marker to the side its own text starts from, beside the text, a number whole', async () => {
    await app.driver.manage().window().setRect({ width: 1200, height: 600 });
    await app.waitInPage('the larger page', 'return window.innerWidth === 1200;');
    await app.script('getSelection().removeAllRanges();');
    await app.painted();
    fs.writeFileSync(path.join(OUTPUT, 'lists.png'), await app.screenshot());
    const items = Object.fromEntries((await listMarkers(app)).map((item) => [item.text, item]));
    const marker = (item) => ({ left: item.runs[0].left, right: item.runs[item.runs.length - 1].right });
    for (const [text, direction] of [
      ['פריט ראשון', 'rtl'],
      ['פריט מקונן', 'rtl'],
      ['תשע', 'rtl'],
      ['עשר', 'rtl'],
      ['פסקה ראשונה', 'rtl'],
      ['an English paragraph', 'ltr'],
    ]) {
      const item = items[text];
      assert.ok(item.runs.length > 0, `${text}: no marker drawn`);
      const { left, right } = marker(item);
      // Beside the first letter, on its side, not over it.
      const gap = direction === 'rtl' ? left - item.textRight : item.textLeft - right;
      assert.ok(
        gap >= 0 && gap <= 16,
        `${text}: the marker spans ${left}-${right}, the text ${item.textLeft}-${item.textRight}`,
      );
    }
    // Read from the right: the number, then its full stop beside the text.
    for (const text of ['תשע', 'עשר']) {
      const heights = items[text].runs.map((run) => run.height);
      assert.ok(
        heights[0] <= 4 && heights.slice(1).every((h) => h >= 8),
        `${text}: ink heights from the left ${heights}`,
      );
    }
    const width = (text) => marker(items[text]).right - marker(items[text]).left;
    assert.ok(width('עשר') > width('תשע'), `"10." is ${width('עשר')} px wide, "9." ${width('תשע')} px`);
    // A nested item's marker stands one indent further in from the right edge.
    const nesting = marker(items['פריט ראשון']).right - marker(items['פריט מקונן']).right;
    assert.ok(Math.abs(nesting - 24) <= 1, `nested ${nesting} px further in`);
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
    assert.deepEqual(await app.script('return window.__keys;'), [
      'F5',
      'ctrl+r',
      'ctrl+shift+R',
      'shift+F5',
      'ctrl+F5',
      'x',
    ]);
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
    app = await App.start({
      home,
      documents: [docs['guide.md']],
      env: { QUILLANE_TEST_PRINT: '1', GTK_THEME: 'Adwaita:dark' },
    });
    await app.waitForDocument('guide.md');
  });

  test('the corners are dark too, not the light wedges of a white web view', async () => {
    await app.painted();
    fs.writeFileSync(path.join(OUTPUT, 'dark-lists.png'), await app.screenshot());
    const colour = await cornerColour(app);
    assert.ok(
      channels(colour).every((c) => c <= 0x60),
      colour,
    );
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
    await eventually(
      'the PDF',
      async () => fs.existsSync(pdf) && fs.readFileSync(pdf, 'latin1').includes('%%EOF'),
      30_000,
    );
    assert.match(fs.readFileSync(pdf, 'latin1'), /\/Title \(guide\.md\)/);
    await app.waitInPage("the page's own title again", `return document.title === ${JSON.stringify(pageTitle)};`);
  });

  test('Show in File Manager with no program to show the file says so', async () => {
    await documentMenu(app, 'Show in File Manager');
    await app.waitForOutput('❌ Error showing in Finder:');
    assert.ok(!app.output.includes('✅ File revealed in Finder'), app.output);
  });
});
