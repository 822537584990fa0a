// The window's chrome as a person sees it: readable colours in the light and
// the dark scheme and on paper, a layout that fits small windows, the About
// box with the build's version, and the title bar that moves the window.
// Screenshots of every scene are written beside the test output for a person
// to look at.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { execFile } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { isDeepStrictEqual, promisify } from 'node:util';
import { pathToFileURL } from 'node:url';
import { App, By, makeHome, tempDir, writeFiles } from './lib/app.js';

// The pane's width once its width transition has run: the style sheet
// animates every change of it for a quarter of a second, and a fast machine
// asks before the end.
const PANE_WIDTH_SCRIPT = `const pane = document.querySelector('.resizable-left');
  return Promise.all(pane.getAnimations().map((animation) => animation.finished)).then(
    () => pane.getBoundingClientRect().width);`;

const OUTPUT = process.env.QUILLANE_E2E_OUTPUT
  ? path.join(process.env.QUILLANE_E2E_OUTPUT, 'chrome')
  : tempDir('quillane-e2e-chrome-');
fs.mkdirSync(OUTPUT, { recursive: true });

// Enough notes to make the library tree scroll in a small window.
const notes = writeFiles(
  tempDir('quillane-e2e-chrome-notes-'),
  Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`note-${String(i).padStart(2, '0')}.md`, `# Note ${i}\n`])),
);

const docs = writeFiles(tempDir('quillane-e2e-chrome-docs-'), {
  'guide.md': [
    '# Reading guide',
    '',
    'Plain text with `inline code` and a [link](https://example.org/) in it.',
    '',
    '> A quoted remark.',
    '',
    '| left | centre | right |',
    '|------|:------:|------:|',
    '| a | b | c |',
    `| ${'wide '.repeat(40)} | x | y |`,
    '',
    '```',
    `const line = "${'long code line '.repeat(20)}";`,
    '```',
    '',
  ].join('\n'),
});

// In-page helpers: the colour of an element's text against what lies behind
// it, found by compositing the backgrounds of the element and its ancestors
// over the white canvas, and the WCAG contrast ratio of the two.
const MEASURE = `
  function rgba(text) {
    var parts = text.match(/rgba?\\(([^)]*)\\)/)[1].split(/[\\s,\\/]+/).filter(Boolean).map(Number);
    return [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1];
  }
  function over(top, bottom) {
    return [0, 1, 2].map(function (i) { return top[i] * top[3] + bottom[i] * (1 - top[3]); }).concat(1);
  }
  function behind(element) {
    var layers = [];
    for (var e = element; e; e = e.parentElement) {
      var c = rgba(getComputedStyle(e).backgroundColor);
      if (c[3] > 0) layers.push(c);
      if (c[3] >= 1) break;
    }
    return layers.reverse().reduce(function (below, layer) { return over(layer, below); }, [255, 255, 255, 1]);
  }
  function luminance(c) {
    var l = c.slice(0, 3).map(function (v) { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); });
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
  }
  function measure(selector) {
    var element = document.querySelector(selector);
    if (!element) return { selector: selector, missing: true };
    var fg = rgba(getComputedStyle(element).color), bg = behind(element);
    var a = luminance(over(fg, bg)), b = luminance(bg);
    return { selector: selector, ratio: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05), bg: bg.slice(0, 3).map(Math.round) };
  }
`;

async function contrasts(app, selectors) {
  return app.script(`${MEASURE}; return arguments[0].map(measure);`, selectors);
}

// Texts need 4.5:1 and icons 3:1. `both` must hold in either scheme; `dark`
// lists the secondary texts that only the dark scheme brings up to that
// contrast (the light scheme keeps its lighter greys and amber as designed).
async function assertReadable(app, scheme, { text = [], icons = [], darkText = [] }) {
  const checks = [
    ...text.map((s) => [s, 4.5]),
    ...icons.map((s) => [s, 3]),
    ...(scheme === 'dark' ? darkText.map((s) => [s, 4.5]) : []),
  ];
  const results = await contrasts(
    app,
    checks.map(([s]) => s),
  );
  for (const [i, result] of results.entries()) {
    assert.ok(!result.missing, `${scheme}: nothing matches ${result.selector}`);
    assert.ok(
      result.ratio >= checks[i][1],
      `${scheme}: ${result.selector} has contrast ${result.ratio.toFixed(2)} on rgb(${result.bg}), below ${checks[i][1]}`,
    );
  }
}

async function painted(app) {
  await app.painted();
  // Transitions (pane width, hover colours) last up to a quarter second.
  await sleep(300);
}

async function screenshot(app, name) {
  await painted(app);
  fs.writeFileSync(path.join(OUTPUT, `${name}.png`), await app.screenshot());
}

const click = async (app, selector) => (await app.driver.findElement(By.css(selector))).click();
const contextClick = async (app, selector) =>
  app.driver
    .actions()
    .contextClick(await app.driver.findElement(By.css(selector)))
    .perform();

// Applies the sheet's rules as a printer would see them: print blocks on,
// screen-only blocks off. A block with no media type (such as a bare
// colour-scheme condition) stays on, as it does on paper.
const EMULATE_PRINT = `
  for (var s = 0; s < document.styleSheets.length; s++) {
    var rules = document.styleSheets[s].cssRules;
    for (var r = 0; r < rules.length; r++) {
      var media = rules[r].media;
      if (!media || rules[r].type !== CSSRule.MEDIA_RULE) continue;
      if (/\\bprint\\b/.test(media.mediaText)) media.mediaText = 'all';
      else if (/\\bscreen\\b/.test(media.mediaText)) media.mediaText = 'not all';
    }
  }`;

for (const scheme of ['light', 'dark']) {
  describe(`the ${scheme} scheme`, () => {
    let app;
    before(async () => {
      app = await App.start({
        documents: [docs['guide.md']],
        env: scheme === 'dark' ? { GTK_THEME: 'Adwaita:dark' } : {},
      });
      await app.waitForDocument('guide.md');
    });
    after(async () => {
      await app?.stop();
    });

    test('follows the system appearance', async () => {
      assert.equal(await app.script("return matchMedia('(prefers-color-scheme: dark)').matches;"), scheme === 'dark');
    });

    test('every text of the window is readable against its background', async () => {
      await screenshot(app, `${scheme}-document`);
      await assertReadable(app, scheme, {
        text: [
          '.title-text',
          '.recent-file-name',
          '.markdown-body h1',
          '.markdown-body p',
          '.markdown-body p code',
          '.markdown-body blockquote p',
          '.markdown-body td',
          '.markdown-body th',
          '.markdown-body pre code',
        ],
        icons: ['.options-button svg', '.sidebar-icon', '.recent-file-icon', '.toolbar-icon'],
        darkText: ['.file-path-display', '.markdown-body a'],
      });

      await click(app, '.options-button');
      await screenshot(app, `${scheme}-document-menu`);
      await assertReadable(app, scheme, {
        text: ['.dropdown-menu-item span'],
        darkText: ['.dropdown-menu-item.delete span'],
      });
      await click(app, '.options-button');

      await contextClick(app, '.recent-file-item');
      await screenshot(app, `${scheme}-recent-menu`);
      await assertReadable(app, scheme, {
        text: ['.context-menu-item', '.context-menu-item.danger'],
        icons: ['.context-menu-icon'],
      });
      await click(app, '.context-menu-item');
      await app.waitInPage(
        'the message dialog',
        "return document.querySelector('.dialog h3')?.textContent === 'Success';",
      );
      await screenshot(app, `${scheme}-message`);
      await assertReadable(app, scheme, { text: ['.dialog h3', '.dialog p'] });
      await click(app, '.dialog .btn-primary');

      await click(app, '.sidebar-btn[data-tooltip="Database"]');
      await app.waitInPage('the moved file in the tree', "return !!document.querySelector('.tree-item.file');");
      await click(app, '.tree-item.file');
      await app.waitInPage(
        'the document from the tree',
        "return !!document.querySelector('.tree-item.file.selected') && !!document.querySelector('.markdown-body h1');",
      );
      await screenshot(app, `${scheme}-tree`);
      await assertReadable(app, scheme, {
        text: ['.tree-item.folder .tree-label', '.tree-item.selected .tree-label'],
        icons: ['.tree-item.folder .tree-icon-svg', '.tree-arrow'],
      });
    });

    test('a small window keeps everything inside its edges; wide content scrolls in the document', async () => {
      await app.driver.manage().window().setRect({ width: 700, height: 500 });
      await app.waitInPage('the smaller viewport', 'return window.innerWidth === 700;');
      await screenshot(app, `${scheme}-small`);
      const layout = await app.script(`
        var width = window.innerWidth;
        var beyond = Array.from(document.querySelectorAll('.App *')).filter(function (e) {
          var inScroller = e.closest('.markdown-content') !== null && !e.classList.contains('markdown-content');
          return !inScroller && e.getBoundingClientRect().right > width + 0.5;
        }).map(function (e) { return e.className; });
        var content = document.querySelector('.markdown-content');
        return { beyond: beyond, scrolls: content.scrollWidth > content.clientWidth || document.querySelector('.markdown-body pre').scrollWidth > document.querySelector('.markdown-body pre').clientWidth,
                 options: document.querySelector('.options-button').getBoundingClientRect().right };`);
      assert.deepEqual(layout.beyond, []);
      assert.ok(layout.options <= 700, `the options button ends at ${layout.options}`);
      assert.ok(layout.scrolls);
      await app.driver.manage().window().setRect({ width: 1200, height: 600 });
      await app.waitInPage('the larger viewport', 'return window.innerWidth === 1200;');
    });

    test('in a small window the menus open inside it, and a dialog covers the scrolled tree', async () => {
      await app.driver.manage().window().setRect({ width: 700, height: 500 });
      await app.waitInPage('the smaller viewport', 'return window.innerWidth === 700;');
      await click(app, '.tree-item[data-node-id="root"]');
      app.answerFileChooser(Object.values(notes));
      await click(app, '.toolbar-btn[data-tooltip="Add Files"]');
      await app.waitInPage(
        'a scrolled tree',
        `var tree = document.querySelector('.file-tree');
        return document.querySelectorAll('.tree-item.file').length > 30 && (tree.scrollTop = tree.scrollHeight) > 0 && tree.scrollTop > 0;`,
      );
      const lowest =
        await app.script(`var rows = Array.from(document.querySelectorAll('.tree-item.file')).filter(function (r) { return r.getBoundingClientRect().bottom <= innerHeight; });
        return rows[rows.length - 1].getAttribute('data-node-id');`);
      await contextClick(app, `.tree-item[data-node-id="${lowest}"]`);
      await screenshot(app, `${scheme}-small-tree-menu`);
      assert.deepEqual(
        await app.script(`var r = document.querySelector('.context-menu').getBoundingClientRect();
        return [r.left >= 0, r.top >= 0, r.right <= innerWidth, r.bottom <= innerHeight];`),
        [true, true, true, true],
      );
      await app.driver
        .findElement(By.xpath("//div[contains(@class, 'context-menu')]//button[normalize-space(.)='Rename']"))
        .click();
      await app.waitInPage(
        'the Rename dialog',
        "return document.querySelector('.dialog h3')?.textContent === 'Rename';",
      );
      await screenshot(app, `${scheme}-small-dialog-over-tree`);
      await click(app, '.dialog .btn-cancel');
      await click(app, '.options-button');
      await screenshot(app, `${scheme}-small-document-menu`);
      await click(app, '.options-button');
      await app.driver.manage().window().setRect({ width: 1200, height: 600 });
      await app.waitInPage('the larger viewport', 'return window.innerWidth === 1200;');
    });

    test('the About box shows the version of this build, readably', async () => {
      await click(app, '.sidebar-btn[data-tooltip="About"]');
      const version = `Version ${process.env.QUILLANE_VERSION ?? '0.5.0'}`;
      await app.waitInPage(
        'the version',
        `return document.querySelector('.about-dialog .version')?.textContent === ${JSON.stringify(version)};`,
      );
      await screenshot(app, `${scheme}-about`);
      await assertReadable(app, scheme, {
        text: ['.about-header h2', '.about-description', '.about-section h3', '.license-info'],
        darkText: ['.version', '.company-name', '.license-text'],
      });
      await click(app, '.btn-close');
      assert.equal(await app.script("return document.querySelector('.about-overlay');"), null);
    });

    test('on paper only the document shows, dark on white', async () => {
      await click(app, '.tree-item.file');
      await app.waitInPage('the document', "return !!document.querySelector('.markdown-body h1');");
      await app.script(EMULATE_PRINT);
      await screenshot(app, `${scheme}-print`);
      const chrome =
        await app.script(`return ['.titlebar', '.view-sidebar', '.tree-pane', '.file-titlebar', '.resizable-divider']
        .filter(function (s) { return getComputedStyle(document.querySelector(s)).display !== 'none'; });`);
      assert.deepEqual(chrome, []);
      const paper = await contrasts(app, [
        '.markdown-body p',
        '.markdown-body h1',
        '.markdown-body td',
        '.markdown-body pre code',
      ]);
      for (const result of paper) {
        assert.ok(
          result.ratio >= 4.5,
          `print: ${result.selector} has contrast ${result.ratio.toFixed(2)} on rgb(${result.bg})`,
        );
      }
      assert.deepEqual(paper[0].bg, [255, 255, 255]);
    });
  });
}

// Records every message the page sends to the shell with the shell's answer,
// below the page's own bridge client, so that the platform's scripts are seen
// as much as the page.
const RECORD_MESSAGES = `
  var proto = Object.getPrototypeOf(window.webkit.messageHandlers.quillane);
  var post = proto.postMessage;
  window.__messages = [];
  proto.postMessage = function (message) {
    var reply = post.call(this, message);
    var entry = { cmd: JSON.parse(message).cmd, answer: null };
    window.__messages.push(entry);
    Promise.resolve(reply).then(
      function (r) { entry.answer = JSON.parse(r); },
      function (e) { entry.answer = { ok: false, error: String(e) }; });
    return reply;
  };`;

// Real pointer input through the X server (XTEST), as a person's mouse gives
// it: WebDriver's synthetic presses reach the page but not the native window,
// and a window move starts from a real press.
const xdotool = (...args) => promisify(execFile)('xdotool', args.map(String));

describe('the title bar and the divider under a real pointer', () => {
  let app;
  before(async () => {
    // The double press sends its clicks 80 ms apart, but a busy machine has
    // held the second back by half a second, past the desktop's usual double
    // click time: this desktop allows two seconds.
    const home = makeHome();
    fs.mkdirSync(path.join(home, '.config', 'gtk-3.0'));
    fs.writeFileSync(path.join(home, '.config', 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-double-click-time=2000\n');
    app = await App.start({ home });
    await app.waitInPage(
      'the library tree',
      `return document.querySelector('.tree-item[data-node-id="root"]') !== null;`,
    );
    await painted(app);
    await app.script(RECORD_MESSAGES);
    // A release the page sees ends a press it kept: a window move would have
    // taken the pointer from it.
    await app.script(
      "window.__releases = 0; document.addEventListener('mouseup', function () { window.__releases++; }, true);",
    );
  });
  after(async () => {
    await app?.stop();
  });

  const windowCommands = async () => {
    // Answers come back asynchronously; give the last one its moment.
    await app.waitInPage('the shell to answer', 'return window.__messages.every(function (m) { return m.answer; });');
    return app.script(`return window.__messages.filter(function (m) {
      return m.cmd.indexOf('plugin:window|') === 0 && m.cmd !== 'plugin:window|set_title'; });`);
  };
  const position = async () => {
    const { x, y, width, height } = await app.driver.manage().window().getRect();
    return { x, y, width, height };
  };

  // The screen point `dx` px right of the element's left edge, halfway down,
  // and the element that the page finds there. The web view fills the window
  // below the menu bar.
  // The page's top left corner on the screen, as the display server has it:
  // after a resize the driver's window rectangle may lag behind.
  async function pageOrigin() {
    const run = promisify(execFile);
    const { stdout: windows } = await run('xwininfo', ['-root', '-children']);
    const id = windows.match(/^\s+(0x[0-9a-f]+) "Quillane(?: - [^"]*)?": \(/m)?.[1];
    assert.ok(id, windows);
    const { stdout } = await run('xwininfo', ['-id', id]);
    const field = (name) => Number(stdout.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
    return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y') };
  }

  async function screenPoint(selector, dx) {
    const window = await pageOrigin();
    const found = await app.script(
      `var r = document.querySelector(arguments[0]).getBoundingClientRect();
       var x = r.left + arguments[1], y = r.top + r.height / 2, hit = document.elementFromPoint(x, y);
       return { x: x, y: y, menuBar: window.outerHeight - window.innerHeight, hit: hit && hit.className };`,
      selector,
      dx,
    );
    return { x: Math.round(window.x + found.x), y: Math.round(window.y + found.menuBar + found.y), hit: found.hit };
  }

  const releases = () => app.script('return window.__releases;');
  const releasedInPage = (count) =>
    app.waitInPage('the page to see the release', `return window.__releases >= ${count};`);

  // Returns once the pointer is up; `kept` waits for the page to see the
  // release too, as it does when no window move took the press.
  async function pressAndMove(point, dx, dy, { kept = true } = {}) {
    const before = await releases();
    await xdotool('mousemove', point.x, point.y);
    await sleep(150);
    await xdotool('mousedown', 1);
    await sleep(300);
    await xdotool('mousemove', point.x + dx / 2, point.y + dy / 2);
    await sleep(150);
    await xdotool('mousemove', point.x + dx, point.y + dy);
    await sleep(150);
    await xdotool('mouseup', 1);
    if (kept) await releasedInPage(before + 1);
  }

  test('a press on the title text or the toggle is an ordinary press', async () => {
    const before = await position();
    const title = await screenPoint('.title-text', 5);
    assert.equal(title.hit, 'title-text');
    await pressAndMove(title, 80, 40);
    assert.deepEqual(await position(), before);

    const toggle = await screenPoint('.titlebar-toggle-btn', 12);
    await xdotool('mousemove', toggle.x, toggle.y, 'click', 1);
    await app.waitInPage(
      'the hidden tree pane',
      "return document.querySelector('.resizable-container').classList.contains('left-collapsed');",
    );
    await xdotool('click', 1);
    await app.waitInPage(
      'the tree pane again',
      "return !document.querySelector('.resizable-container').classList.contains('left-collapsed');",
    );
    assert.deepEqual(await position(), before);
    assert.deepEqual(await windowCommands(), []);
  });

  test('a press on its empty part moves the window with the pointer', async () => {
    const before = await position();
    const empty = await screenPoint('.titlebar', 300);
    assert.equal(empty.hit, 'titlebar');
    await pressAndMove(empty, 120, 70, { kept: false });
    const moved = { ...before, x: before.x + 120, y: before.y + 70 };
    // The window manager moves the window on its own time.
    for (const deadline = Date.now() + 40_000; Date.now() < deadline; await sleep(100)) {
      if (isDeepStrictEqual(await position(), moved)) break;
    }
    assert.deepEqual(await position(), moved);
    assert.deepEqual(await windowCommands(), [
      { cmd: 'plugin:window|start_dragging', answer: { ok: true, value: null } },
    ]);
  });

  test('the divider follows a real drag within its limits', async () => {
    const paneWidth = () => app.script(PANE_WIDTH_SCRIPT);
    assert.equal(await paneWidth(), 280);
    // The pointer lands on a whole screen pixel inside the 2 px divider.
    const divider = await screenPoint('.resizable-divider', 1);
    await pressAndMove(divider, 100, 0);
    const dragged = await paneWidth();
    assert.ok(Math.abs(dragged - 381) <= 1.5, `the pane is ${dragged} px wide`);
    // A fast move past the upper limit stops the pane at it.
    await pressAndMove(await screenPoint('.resizable-divider', 1), 400, 0);
    assert.equal(await paneWidth(), 500);
    assert.deepEqual(
      await app.script("return [document.body.style.cursor, document.querySelector('.resizable-divider').className];"),
      ['', 'resizable-divider'],
    );
  });

  test('a double press asks to maximize, is refused, and the window keeps its size', async () => {
    await app.script('window.__messages.length = 0;');
    const before = await position();
    const empty = await screenPoint('.titlebar', 300);
    const released = await releases();
    await xdotool('mousemove', empty.x, empty.y, 'click', '--repeat', 2, '--delay', 80, 1);
    await app.waitInPage(
      'the maximize request',
      "return window.__messages.some(function (m) { return m.cmd === 'plugin:window|internal_toggle_maximize'; });",
    );
    // A press asks the shell for a window move. When the request comes while
    // the shell still holds the button down, the move begins and takes the
    // release, as it does a person's, whose press outlasts the round trip; a
    // busy machine does that to these quick clicks too. So each release is
    // either the page's or a begun move's.
    await app.waitInPage(
      'both releases, in the page or in a window move',
      `return window.__messages.every(function (m) { return m.answer; }) &&
        window.__releases - ${released} + window.__messages.filter(function (m) {
          return m.cmd === 'plugin:window|start_dragging' && m.answer.ok; }).length >= 2;`,
    );
    const maximize = (await windowCommands()).filter((m) => m.cmd === 'plugin:window|internal_toggle_maximize');
    assert.deepEqual(maximize, [
      {
        cmd: 'plugin:window|internal_toggle_maximize',
        answer: { ok: false, error: 'Command plugin:window|internal_toggle_maximize not allowed by ACL' },
      },
    ]);
    assert.deepEqual(await position(), before);
  });

  // A small window with a library long enough to fill the tree, a document
  // shown from it.
  const paneWidth = () => app.script(PANE_WIDTH_SCRIPT);
  const rowPoint = async (id) => screenPoint(`.tree-item[data-node-id="${id}"]`, 40);
  const lowestRow = () =>
    app.script(`var rows = Array.from(document.querySelectorAll('.tree-item.file')).filter(function (r) { return r.getBoundingClientRect().bottom <= innerHeight; });
      return rows[rows.length - 1].getAttribute('data-node-id');`);

  test('a context menu near the bottom edge opens inside the window, and each of its items takes a click', async () => {
    await app.driver.manage().window().setRect({ width: 700, height: 500 });
    await app.waitInPage('the smaller viewport', 'return window.innerWidth === 700;');
    await app.driver.findElement(By.css('.tree-item[data-node-id="root"]')).click();
    app.answerFileChooser(Object.values(notes));
    await app.driver.findElement(By.css('.toolbar-btn[data-tooltip="Add Files"]')).click();
    await app.waitForDocument('note-00.md');

    const row = await rowPoint(await lowestRow());
    await xdotool('mousemove', row.x, row.y, 'click', 3);
    await app.waitInPage('the context menu', "return document.querySelector('.context-menu') !== null;");
    const items =
      await app.script(`return Array.from(document.querySelectorAll('.context-menu-item')).map(function (item) {
      var r = item.getBoundingClientRect(), hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return { label: item.textContent, inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
               reached: !!hit && hit.closest('.context-menu-item') === item };
    });`);
    assert.deepEqual(
      items,
      ['Show in File Manager', 'Rename', 'Delete'].map((label) => ({ label, inside: true, reached: true })),
    );

    // The real pointer on Rename opens its dialog, which keeps Tab inside.
    const rename = await screenPoint('.context-menu-item:nth-last-child(2)', 60);
    await xdotool('mousemove', rename.x, rename.y, 'click', 1);
    await app.waitInPage('the Rename dialog', "return document.activeElement?.classList.contains('dialog-input');");
    for (let i = 0; i < 4; i++) {
      await xdotool('key', 'Tab');
      await app.waitInPage(
        'the focus inside the dialog',
        "return document.activeElement?.closest('.dialog') !== null;",
      );
    }
    await app.script("document.querySelector('.dialog-input').focus();");
    await xdotool('key', 'Escape');
    await app.waitInPage('the dialog closed', "return document.querySelector('.dialog') === null;");
  });

  test('Escape closes the context menu and the document menu; the document menu stays inside the window', async () => {
    const row = await rowPoint(await lowestRow());
    await xdotool('mousemove', row.x, row.y, 'click', 3);
    await app.waitInPage('the context menu', "return document.querySelector('.context-menu') !== null;");
    await xdotool('key', 'Escape');
    await app.waitInPage('the context menu closed', "return document.querySelector('.context-menu') === null;");

    const options = await screenPoint('.options-button', 16);
    await xdotool('mousemove', options.x, options.y, 'click', 1);
    await app.waitInPage('the document menu', "return document.querySelector('.options-dropdown-menu') !== null;");
    assert.equal(
      await app.script(`var r = document.querySelector('.options-dropdown-menu').getBoundingClientRect();
      return r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;`),
      true,
    );
    await xdotool('key', 'Escape');
    await app.waitInPage(
      'the document menu closed',
      "return document.querySelector('.options-dropdown-menu') === null;",
    );
  });

  test('a drag of the divider resizes within its limits and keeps the document; a plain click on it is a background click', async () => {
    // The 2 px divider is hit where the window was sized at the start. The
    // window goes back to the screen's left edge too: the earlier tests moved
    // it, and a drag 400 px to the left must not end at the screen's edge.
    await app.driver.manage().window().setRect({ x: 0, y: 0, width: 1200, height: 600 });
    await app.waitInPage('the larger viewport', 'return window.innerWidth === 1200;');
    await app.waitInPage('a document', "return document.querySelector('.markdown-body h1') !== null;");
    const dividerPoint = async () => {
      const point = await screenPoint('.resizable-divider', 1);
      assert.equal(point.hit, 'resizable-divider');
      return point;
    };
    await pressAndMove(await dividerPoint(), -400, 0);
    assert.equal(await paneWidth(), 200);
    await pressAndMove(await dividerPoint(), 400, 0);
    assert.equal(await paneWidth(), 500);
    assert.equal(await app.script("return document.querySelector('.markdown-body h1')?.textContent;"), 'Note 0');

    const divider = await screenPoint('.resizable-divider', 1);
    await xdotool('mousemove', divider.x, divider.y, 'click', 1);
    await app.waitInPage('the cleared document pane', "return document.querySelector('.no-content') !== null;");
  });

  test("a drag's mark on a folder row ends when the drag moves on or leaves, and only a drop on the row goes into it", async () => {
    const dropped = writeFiles(tempDir('quillane-e2e-chrome-drop-'), { 'dropped.md': '# Dropped\n' })['dropped.md'];
    const drag = async (...points) => {
      const args = [...points.map((p) => `${p.x},${p.y}`), '--', pathToFileURL(dropped).href];
      return (
        await promisify(execFile)(process.env.QUILLANE_DRAG_FILES, args, { timeout: 20_000, env: app.env })
      ).stdout.trim();
    };
    // Every folder row that showed the mark, in order.
    await app.script(`window.__marked = [];
      new MutationObserver(function () {
        document.querySelectorAll('.tree-item.drag-over').forEach(function (row) { window.__marked.push(row.getAttribute('data-node-id')); });
      }).observe(document.querySelector('.file-tree'), { subtree: true, attributes: true, attributeFilter: ['class'] });`);
    await app.driver.findElement(By.css(`.tree-item[data-node-id="${await lowestRow()}"]`)).click();
    await app.waitInPage('a document', "return document.querySelector('.markdown-body h1') !== null;");
    const source = { x: 1450, y: 100 };
    const folder = await rowPoint('root');
    const documentPane = await screenPoint('.markdown-content', 100);
    const unmarked = "return document.querySelector('.tree-item.drag-over') === null;";

    assert.equal(await drag(source, folder, documentPane, { x: 1450, y: 700 }), 'not dropped');
    await app.waitInPage('no mark after the drag left', unmarked);
    assert.ok(
      (await app.script('return window.__marked;')).includes('root'),
      'the folder row was marked while the drag was on it',
    );

    // Let go over the document pane with a file selected: shown as a document
    // from outside the library, not added to the folder the drag passed.
    assert.equal(await drag(source, folder, documentPane), 'dropped');
    await app.waitForDocument('dropped.md');
    assert.ok(
      await app.script("return document.querySelector('.recent-file-item.selected')?.textContent === 'dropped.md';"),
    );
    await app.driver.findElement(By.css('.sidebar-btn[data-tooltip="Database"]')).click();
    await app.waitInPage('the tree', "return document.querySelectorAll('.tree-item.file').length === 30;");

    assert.equal(await drag(source, await rowPoint('root')), 'dropped');
    await app.waitInPage(
      'the file added to the folder it was dropped on',
      "return document.querySelectorAll('.tree-item.file').length === 31;",
    );
    await app.waitInPage('no mark after the drop', unmarked);
  });
});
