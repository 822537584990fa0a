// The library lives in the user's configuration folder and comes back after
// a restart, with the documents opened in the earlier run under Recent Files.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { isDeepStrictEqual } from 'node:util';
import { App, By, databasePath, makeHome, tempDir, writeFiles } from './lib/app.js';

const DB = 'sqlite:quillane.db';

async function select(app, query) {
  const loaded = await app.invoke('plugin:sql|load', { db: DB });
  assert.equal(loaded.ok, true, loaded.error);
  const reply = await app.invoke('plugin:sql|select', { db: DB, query, values: [] });
  assert.equal(reply.ok, true, reply.error);
  return reply.value;
}

// The page writes in the background; wait until the table holds `expected`.
async function waitForRows(app, query, expected) {
  const deadline = Date.now() + 40_000;
  let rows;
  while (Date.now() < deadline) {
    rows = await select(app, query);
    if (isDeepStrictEqual(rows, expected)) return;
    await sleep(100);
  }
  assert.deepEqual(rows, expected, query);
}

const running = [];
after(async () => {
  for (const app of running) await app.stop();
});

test('the first start stores the default library, and a restart brings it and Recent Files back', async () => {
  const home = makeHome();
  const doc = writeFiles(tempDir('quillane-e2e-lib-'), { 'c.md': '# Gamma\n' })['c.md'];
  const treeQuery = 'SELECT id, name, type, parent_id, position FROM tree_nodes ORDER BY id';
  const defaultTree = [{ id: 'root', name: 'Quillane', type: 'folder', parent_id: null, position: 0 }];

  const first = await App.start({ home, documents: [doc] });
  running.push(first);
  await first.waitForDocument('c.md');
  await waitForRows(first, treeQuery, defaultTree);
  await waitForRows(first, 'SELECT file_path, name FROM recent_files', [{ file_path: doc, name: 'c.md' }]);
  assert.ok(fs.statSync(databasePath(home)).isFile(), 'the database is in the configuration folder');
  await first.stop();

  const second = await App.start({ home });
  running.push(second);
  await second.waitInPage(
    'the stored tree',
    `return document.querySelector('.tree-item[data-node-id="root"]') !== null;`,
  );
  await second.driver.findElement(By.css('button[aria-label="Recent Files"]')).click();
  await second.waitInPage('the Recent Files list', "return document.querySelector('.recent-file-name') !== null;");
  assert.deepEqual(
    await second.script(
      "return Array.from(document.querySelectorAll('.recent-file-name')).map(function (e) { return e.textContent; });",
    ),
    ['c.md'],
  );
  assert.deepEqual(await select(second, treeQuery), defaultTree);
  assert.deepEqual(await second.windowTitles().then((t) => t.filter((x) => x.startsWith('Quillane'))), ['Quillane']);
  // One instance runs per session bus: the next test starts its own.
  await second.stop();
});

// A long list mounts only the rows near the visible part; the rest is held by
// blocks as high as the rows they stand in for. Measured in the real engine:
// every mounted row sits where it would with all rows mounted, and the list
// ends as far below its last row as it starts above its first.
test('in a library of 2,000 rows every row scrolled to sits at its place, and only the rows near the screen are mounted', async () => {
  const home = makeHome();
  const first = await App.start({ home });
  running.push(first);
  // Its first save pass rewrites the table; the rows go in after it.
  await first.waitForOutput('✅ Tree data saved to database');
  const added = await first.invoke('plugin:sql|execute', {
    db: DB,
    query: `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999)
            INSERT INTO tree_nodes (id, name, type, parent_id, file_path, position) SELECT 'file-' || i, 'file-' || i || '.md', 'file', NULL, '/notes/file-' || i || '.md', i + 1 FROM n`,
    values: [],
  });
  assert.equal(added.ok, true, added.error);
  await first.stop();

  const app = await App.start({ home });
  running.push(app);
  await app.waitInPage(
    'the long library',
    `return document.querySelector('.tree-item[data-node-id="file-0"]') !== null;`,
  );
  // Content offsets of the mounted rows; the root is row 0, file-k row k + 1.
  const rows = () =>
    app.script(`
      const box = document.querySelector('.file-tree');
      const top = box.getBoundingClientRect().top;
      return Array.from(box.querySelectorAll('.tree-item'), (el) => {
        const r = el.getBoundingClientRect();
        return { id: el.dataset.nodeId, top: r.top - top + box.scrollTop, bottom: r.bottom - top + box.scrollTop };
      });`);
  const place = (id) => (id === 'root' ? 0 : Number(id.slice('file-'.length)) + 1);
  const atTop = await rows();
  const pitch = atTop[1].top - atTop[0].top;
  const origin = atTop[0].top;
  assert.ok(atTop.length < 200, `${atTop.length} rows mounted at the top`);

  for (const y of [20_000, 45_678, 1e9]) {
    await app.script('document.querySelector(".file-tree").scrollTop = arguments[0];', y);
    const wanted = y === 1e9 ? 'file-1999' : `file-${Math.floor(y / pitch)}`;
    await app.waitInPage(
      `row ${wanted}`,
      `return document.querySelector('.tree-item[data-node-id="${wanted}"]') !== null;`,
    );
    const mounted = await rows();
    assert.ok(mounted.length < 200, `${mounted.length} rows mounted at ${y}`);
    for (const row of mounted)
      assert.ok(Math.abs(row.top - (origin + place(row.id) * pitch)) < 0.5, `${row.id} at ${row.top}`);
    if (y === 1e9) {
      const scrollHeight = await app.script('return document.querySelector(".file-tree").scrollHeight;');
      assert.ok(
        Math.abs(scrollHeight - mounted.at(-1).bottom - origin) < 1,
        `the list ends ${scrollHeight - mounted.at(-1).bottom} px below its last row`,
      );
    }
  }
});
