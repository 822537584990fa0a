// Importing disk folders into the library: the walk over a real folder tree
// through the fs service, the choice of subfolders, a folder that cannot be
// listed, and the imported library after a restart.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { App, makeHome, tempDir, writeFiles } from './lib/app.js';
import {
  click,
  clickRow,
  closeMessage,
  dialogButton,
  messageDialog,
  rowCss,
  rowIdByName,
  select,
  typeIntoDialog,
  waitForRows,
} from './lib/library.js';

const DEPTH = 300;

// walk/
//   a.md  B.MD  notes.txt  .hidden.md  .secret/x.md
//   node_modules/pkg.md  build/out.md  Build/kept.md  empty/readme.txt
//   loop -> .   alias.md -> a.md
//   deep/d/d/.../d/deep.md   (DEPTH folders)
const walk = tempDir('quillane-e2e-walk-');
const deepRelative = path.join('deep', ...Array(DEPTH - 1).fill('d'), 'deep.md');
writeFiles(walk, {
  'a.md': '# A\n',
  'B.MD': '# B\n',
  'notes.txt': 'not markdown',
  '.hidden.md': '# hidden\n',
  '.secret/x.md': '# secret\n',
  'node_modules/pkg.md': '# skipped\n',
  'build/out.md': '# skipped\n',
  'Build/kept.md': '# kept\n',
  'empty/readme.txt': 'no markdown below',
  [deepRelative]: '# Deep\n',
});
fs.symlinkSync('.', path.join(walk, 'loop'));
fs.symlinkSync('a.md', path.join(walk, 'alias.md'));

// locked/good.md beside a chain of folders whose full path is longer than any
// path the system accepts, so that listing the far end fails even for root.
const locked = tempDir('quillane-e2e-locked-');
writeFiles(locked, { 'good.md': '# Good\n' });
{
  const start = process.cwd();
  try {
    process.chdir(locked);
    for (let i = 0; i < 18; i++) {
      const name = `long${i}`.padEnd(250, 'x');
      fs.mkdirSync(name);
      process.chdir(name);
    }
  } finally {
    process.chdir(start);
  }
}

const home = makeHome();
const running = [];
let app;
before(async () => {
  app = await App.start({ home });
  running.push(app);
  await app.waitInPage('the library tree', `return document.querySelector('${rowCss('root')}') !== null;`);
});
after(async () => {
  for (const started of running) await started.stop();
});

// A new top-level folder, selected, ready to import into.
async function newTopLevelFolder(name) {
  await clickRow(app, 'Quillane');
  await click(app, 'button[aria-label="New Folder"]');
  await typeIntoDialog(app, name);
  return rowIdByName(app, name);
}

async function importInto(folder, disk, choice) {
  const id = await newTopLevelFolder(folder);
  app.answerFileChooser([disk]);
  await click(app, 'button[aria-label="Import"]');
  await dialogButton(app, 'Import Options', choice);
  return { id, message: await messageDialog(app, 60_000) };
}

const filesUnder = (id) =>
  select(
    app,
    `WITH RECURSIVE below(id) AS (SELECT '${id}' UNION ALL SELECT t.id FROM tree_nodes t JOIN below b ON t.parent_id = b.id)
     SELECT file_path FROM tree_nodes WHERE id IN (SELECT id FROM below) AND type = 'file' ORDER BY file_path`,
  ).then((rows) => rows.map((r) => r.file_path));

test('with subfolders: Markdown at any depth, without hidden, skipped or linked entries', async () => {
  const { id, message } = await importInto('Walked', walk, 'Include Subfolders');
  assert.deepEqual(message, { heading: 'Success', text: 'Successfully imported recursively from folder' });
  await closeMessage(app);
  await waitForRows(app, `SELECT source_path FROM tree_nodes WHERE id = '${id}'`, [{ source_path: walk }]);
  await waitForRows(app, `SELECT count(*) AS n FROM tree_nodes WHERE name = 'deep.md'`, [{ n: 1 }]);
  assert.deepEqual(
    await filesUnder(id),
    ['B.MD', 'Build/kept.md', 'a.md', deepRelative].map((p) => path.join(walk, p)).sort(),
  );
  const folders = await select(
    app,
    `SELECT name FROM tree_nodes WHERE type = 'folder' AND name IN ('d', 'deep', 'Build', 'build', 'empty', 'node_modules', 'loop')`,
  );
  assert.deepEqual(folders.map((r) => r.name).sort(), ['Build', 'deep', ...Array(DEPTH - 1).fill('d')].sort());
  assert.equal(
    await app.script(`return document.querySelector('${rowCss(id)} .tree-sync-icon title').textContent;`),
    `Synced from: ${walk}`,
  );
});

test('only this folder: the Markdown files of the folder itself', async () => {
  const { id, message } = await importInto('Flat', walk, 'Only This Folder');
  assert.deepEqual(message, { heading: 'Success', text: 'Successfully imported non-recursively from folder' });
  await closeMessage(app);
  await waitForRows(app, `SELECT source_path FROM tree_nodes WHERE id = '${id}'`, [{ source_path: walk }]);
  assert.deepEqual(await filesUnder(id), [path.join(walk, 'B.MD'), path.join(walk, 'a.md')]);
});

test('a folder that cannot be listed ends the walk with its error and imports nothing', async () => {
  const { id, message } = await importInto('Locked', locked, 'Include Subfolders');
  assert.equal(message.heading, 'Error');
  assert.match(message.text, /^Error importing folder: .+/);
  await closeMessage(app);
  assert.deepEqual(await select(app, `SELECT source_path FROM tree_nodes WHERE id = '${id}'`), [{ source_path: null }]);
  assert.deepEqual(await filesUnder(id), []);
});

test('the imported library comes back after a restart', async () => {
  const query = 'SELECT id, name, type, parent_id, file_path, source_path, position FROM tree_nodes ORDER BY id';
  const before = await select(app, query);
  await app.stop();

  app = await App.start({ home });
  running.push(app);
  const walkedId = before.find((r) => r.name === 'Walked').id;
  await app.waitInPage(
    'the stored tree',
    `return document.querySelector('${rowCss(walkedId)} .tree-sync-icon') !== null;`,
  );
  assert.deepEqual(await select(app, query), before);
});
