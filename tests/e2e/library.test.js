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
  const deadline = Date.now() + 10_000;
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
  await second.waitInPage('the stored tree', `return document.querySelector('.tree-item[data-node-id="root"]') !== null;`);
  await second.driver.findElement(By.css('button[aria-label="Recent Files"]')).click();
  await second.waitInPage('the Recent Files list', "return document.querySelector('.recent-file-name') !== null;");
  assert.deepEqual(
    await second.script("return Array.from(document.querySelectorAll('.recent-file-name')).map(function (e) { return e.textContent; });"),
    ['c.md'],
  );
  assert.deepEqual(await select(second, treeQuery), defaultTree);
  assert.deepEqual(await second.windowTitles().then((t) => t.filter((x) => x.startsWith('Quillane'))), ['Quillane']);
});
