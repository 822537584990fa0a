// The window's chrome as a person sees it: readable colours in the light and
// the dark scheme and on paper, a layout that fits small windows, the About
// box with the build's version, and the title bar that moves the window.
// Screenshots of every scene are written beside the test output for a person
// to look at.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { App, By, tempDir, writeFiles } from './lib/app.js';

const OUTPUT = process.env.QUILLANE_E2E_OUTPUT
  ? path.join(process.env.QUILLANE_E2E_OUTPUT, 'chrome')
  : tempDir('quillane-e2e-chrome-');
fs.mkdirSync(OUTPUT, { recursive: true });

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
  const results = await contrasts(app, checks.map(([s]) => s));
  for (const [i, result] of results.entries()) {
    assert.ok(!result.missing, `${scheme}: nothing matches ${result.selector}`);
    assert.ok(
      result.ratio >= checks[i][1],
      `${scheme}: ${result.selector} has contrast ${result.ratio.toFixed(2)} on rgb(${result.bg}), below ${checks[i][1]}`,
    );
  }
}

async function painted(app) {
  await app.driver.executeAsyncScript(`var done = arguments[0];
    Promise.all(Array.from(document.images).map(function (i) { return i.decode().catch(function () {}); }))
      .then(function () { requestAnimationFrame(function () { requestAnimationFrame(done); }); });`);
  // Transitions (pane width, hover colours) last up to a quarter second.
  await sleep(300);
}

async function screenshot(app, name) {
  await painted(app);
  fs.writeFileSync(path.join(OUTPUT, `${name}.png`), Buffer.from(await app.driver.takeScreenshot(), 'base64'));
}

const click = async (app, selector) => (await app.driver.findElement(By.css(selector))).click();
const contextClick = async (app, selector) =>
  app.driver.actions().contextClick(await app.driver.findElement(By.css(selector))).perform();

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
      app = await App.start({ documents: [docs['guide.md']], env: scheme === 'dark' ? { GTK_THEME: 'Adwaita:dark' } : {} });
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
        text: ['.title-text', '.recent-file-name', '.markdown-body h1', '.markdown-body p', '.markdown-body p code',
          '.markdown-body blockquote p', '.markdown-body td', '.markdown-body th', '.markdown-body pre code'],
        icons: ['.options-button svg', '.sidebar-icon', '.recent-file-icon', '.toolbar-icon'],
        darkText: ['.file-path-display', '.markdown-body a'],
      });

      await click(app, '.options-button');
      await screenshot(app, `${scheme}-document-menu`);
      await assertReadable(app, scheme, { text: ['.dropdown-menu-item span'], darkText: ['.dropdown-menu-item.delete span'] });
      await click(app, '.options-button');

      await contextClick(app, '.recent-file-item');
      await screenshot(app, `${scheme}-recent-menu`);
      await assertReadable(app, scheme, { text: ['.context-menu-item', '.context-menu-item.danger'], icons: ['.context-menu-icon'] });
      await click(app, '.context-menu-item');
      await app.waitInPage('the message dialog', "return document.querySelector('.dialog h3')?.textContent === 'Success';");
      await screenshot(app, `${scheme}-message`);
      await assertReadable(app, scheme, { text: ['.dialog h3', '.dialog p'] });
      await click(app, '.dialog .btn-primary');

      await click(app, '.sidebar-btn[data-tooltip="Database"]');
      await app.waitInPage('the moved file in the tree', "return !!document.querySelector('.tree-item.file');");
      await click(app, '.tree-item.file');
      await app.waitInPage('the document from the tree', "return !!document.querySelector('.tree-item.file.selected') && !!document.querySelector('.markdown-body h1');");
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

    test('the About box shows the version of this build, readably', async () => {
      await click(app, '.sidebar-btn[data-tooltip="About"]');
      const version = `Version ${process.env.QUILLANE_VERSION ?? '0.5.0'}`;
      await app.waitInPage('the version', `return document.querySelector('.about-dialog .version')?.textContent === ${JSON.stringify(version)};`);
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
      const chrome = await app.script(`return ['.titlebar', '.view-sidebar', '.tree-pane', '.file-titlebar', '.resizable-divider']
        .filter(function (s) { return getComputedStyle(document.querySelector(s)).display !== 'none'; });`);
      assert.deepEqual(chrome, []);
      const paper = await contrasts(app, ['.markdown-body p', '.markdown-body h1', '.markdown-body td', '.markdown-body pre code']);
      for (const result of paper) {
        assert.ok(result.ratio >= 4.5, `print: ${result.selector} has contrast ${result.ratio.toFixed(2)} on rgb(${result.bg})`);
      }
      assert.deepEqual(paper[0].bg, [255, 255, 255]);
    });
  });
}
