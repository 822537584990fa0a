// A start without documents: the window, the page's confinement to its own
// origin, and what the page may and may not do through the bridge.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import { once } from 'node:events';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { App, APP_ORIGIN, tempDir, writeFiles } from './lib/app.js';

const SCREENSHOT = process.env.QUILLANE_E2E_SCREENSHOT ?? path.join(os.tmpdir(), 'quillane-e2e.png');

let app;
before(async () => {
  app = await App.start();
});
after(async () => {
  await app?.stop();
});

describe('the started window', () => {
  test('is 1200x600, titled "Quillane", with the page mounted in its empty state', async () => {
    const rect = await app.driver.manage().window().getRect();
    assert.deepEqual([rect.width, rect.height], [1200, 600]);
    assert.deepEqual(
      (await app.windowTitles()).filter((t) => t.startsWith('Quillane')),
      ['Quillane'],
    );

    // The library arrives from the database shortly after the mount.
    await app.waitInPage(
      'the library tree',
      `return document.querySelector('.tree-item[data-node-id="root"]') !== null;`,
    );
    const page = await app.script(`return {
      url: location.href,
      documentTitle: document.title,
      empty: document.querySelector('.no-content h3')?.textContent,
      root: document.querySelector('.tree-item[data-node-id="root"] .tree-label')?.textContent,
    };`);
    assert.deepEqual(page, {
      url: `${APP_ORIGIN}/index.html`,
      documentTitle: 'Quillane by Brannoc Labs',
      empty: 'Select a file to view',
      root: 'Quillane',
    });

    // Two animation frames: the tree that just arrived has been painted.
    await app.painted();
    const png = await app.screenshot();
    fs.writeFileSync(SCREENSHOT, png);
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    // The web view fills the window's width; the menu bar takes some height.
    const viewport = await app.script('return [window.innerWidth, window.innerHeight];');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], viewport);
    assert.equal(viewport[0], 1200);
  });
});

describe('the page stays confined', () => {
  test('inline script inserted into the page does not run', async () => {
    // The violation reports prove that the injected code reached the browser
    // and was stopped by the content security policy, not lost on the way.
    const result = await app.driver.executeAsyncScript(`
      var done = arguments[arguments.length - 1];
      var violations = [];
      document.addEventListener('securitypolicyviolation', function (e) { violations.push(e.effectiveDirective); });
      var script = document.createElement('script');
      script.textContent = 'window.__ran = (window.__ran || 0) + 1';
      document.body.appendChild(script);
      document.body.insertAdjacentHTML('beforeend', '<img id="probe" src="no-such-image.png" onerror="window.__ran = (window.__ran || 0) + 1">');
      var img = document.getElementById('probe');
      // Both reports come after the code they stopped would have run: the
      // script on insertion, the attribute handler before this listener.
      img.addEventListener('error', function () {
        (function reported() {
          if (violations.length < 2) return setTimeout(reported, 10);
          done({ ran: typeof window.__ran, violations: violations.sort() });
        })();
      });`);
    assert.equal(result.ran, 'undefined');
    assert.deepEqual(result.violations, ['script-src-attr', 'script-src-elem']);
  });

  test('navigation and new windows never leave the app origin', async () => {
    // A local server stands in for "somewhere else": a navigation that got
    // through would reach it, and it would see the request.
    const requests = [];
    const server = http.createServer((req, res) => {
      requests.push(req.url);
      res.end('<html><body>elsewhere</body></html>');
    });
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    const elsewhere = `http://127.0.0.1:${server.address().port}`;
    const localFile = writeFiles(tempDir('quillane-e2e-nav-'), { 'page.html': '<p>local</p>' })['page.html'];

    const attempts = [
      ['location to another origin', `location.href = ${JSON.stringify(`${elsewhere}/by-location`)}`],
      ['location to a local file', `location.href = ${JSON.stringify(`file://${localFile}`)}`],
      [
        'link with a target',
        `var a = document.createElement('a'); a.href = ${JSON.stringify(`${elsewhere}/by-link`)}; a.target = '_blank'; document.body.appendChild(a); a.click(); a.remove();`,
      ],
      ['window.open', `window.open(${JSON.stringify(`${elsewhere}/by-open`)})`],
    ];
    try {
      for (const [i, [name, attempt]] of attempts.entries()) {
        await app.script(`window.__marker = ${i}; ${attempt}`);
        await sleep(500);
        assert.equal(await app.driver.getCurrentUrl(), `${APP_ORIGIN}/index.html`, name);
        assert.equal(await app.script('return window.__marker;'), i, `${name}: the page was replaced`);
        assert.equal((await app.driver.getAllWindowHandles()).length, 1, `${name}: a window opened`);
      }
      assert.deepEqual(requests, []);
    } finally {
      server.close();
    }
  });
});

describe('the bridge from the page', () => {
  let root;
  let files;
  before(() => {
    root = tempDir('quillane-e2e-fs-');
    files = writeFiles(root, {
      'notes/a.md': '# Notes\n\nCafé — ünïcode ✓\r\nlast line without break',
      'notes/.old.md': 'old',
      'notes/sub/deep.md': 'deep',
      '.secret/a.md': 'secret',
    });
    fs.symlinkSync(files['notes/a.md'], path.join(root, 'notes/link.md'));
  });

  test('reads a file as its exact bytes', async () => {
    const reply = await app.invoke('plugin:fs|read_text_file', { path: files['notes/a.md'] });
    assert.equal(reply.ok, true, reply.error);
    assert.deepEqual(Buffer.from(reply.value.bytes), fs.readFileSync(files['notes/a.md']));
  });

  test('lists a folder, reporting a symbolic link without following it', async () => {
    const reply = await app.invoke('plugin:fs|read_dir', { path: path.join(root, 'notes') });
    assert.equal(reply.ok, true, reply.error);
    const visible = reply.value.filter((e) => !e.name.startsWith('.')).sort((x, y) => x.name.localeCompare(y.name));
    assert.deepEqual(visible, [
      { name: 'a.md', isDirectory: false, isFile: true, isSymlink: false },
      { name: 'link.md', isDirectory: false, isFile: false, isSymlink: true },
      { name: 'sub', isDirectory: true, isFile: false, isSymlink: false },
    ]);
  });

  test('refuses hidden paths and commands outside the permission list', async () => {
    const cases = [
      [
        'plugin:fs|read_text_file',
        { path: path.join(root, '.secret/a.md') },
        `forbidden path: ${path.join(root, '.secret/a.md')}`,
      ],
      [
        'plugin:fs|read_text_file',
        { path: path.join(root, 'notes/.old.md') },
        `forbidden path: ${path.join(root, 'notes/.old.md')}`,
      ],
      ['plugin:fs|read_dir', { path: path.join(root, '.secret') }, `forbidden path: ${path.join(root, '.secret')}`],
      [
        'plugin:fs|write_text_file',
        { path: path.join(root, 'notes/new.md'), data: [104, 105] },
        'Command plugin:fs|write_text_file not allowed by ACL',
      ],
      ['plugin:fs|remove', { path: files['notes/a.md'] }, 'Command plugin:fs|remove not allowed by ACL'],
    ];
    for (const [cmd, args, error] of cases) {
      assert.deepEqual(await app.invoke(cmd, args), { ok: false, error }, `${cmd} ${args.path}`);
    }
    assert.equal(fs.existsSync(path.join(root, 'notes/new.md')), false);
    assert.equal(fs.existsSync(files['notes/a.md']), true);
  });

  // The shell's own scripts in the page (alert, print, the move handle, link
  // clicks) reach native through the client the page publishes. Last in the
  // file: the dialog stays open.
  test('an alert from the page becomes a native dialog', async () => {
    const dialogs = async () => (await app.windowTitles()).filter((t) => t === 'Quillane').length;
    const before = await dialogs();
    await app.script("window.alert('Written by the test');");
    const deadline = Date.now() + 40_000;
    while ((await dialogs()) === before) {
      assert.ok(Date.now() < deadline, `no dialog came; window titles: ${JSON.stringify(await app.windowTitles())}`);
      await sleep(100);
    }
  });
});
