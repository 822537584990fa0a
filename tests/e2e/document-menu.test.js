// Adding files through the file chooser's answer, and renaming, deleting and
// printing the shown document from its menu.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';
import { App, tempDir, writeFiles } from './lib/app.js';
import {
  click,
  clickRow,
  dialogButton,
  documentMenu,
  rowCss,
  rowIdByName,
  typeIntoDialog,
  waitForRows,
} from './lib/library.js';

const docs = writeFiles(tempDir('quillane-e2e-add-'), {
  'first.md': '# First\n',
  'second.markdown': '# Second\n',
});

let app;
before(async () => {
  app = await App.start();
  await app.waitInPage('the library tree', `return document.querySelector('${rowCss('root')}') !== null;`);
});
after(async () => {
  await app?.stop();
});

test('Add Files puts the chosen files into the selected folder and shows the first', async () => {
  await clickRow(app, 'Quillane');
  app.answerFileChooser([docs['first.md'], docs['second.markdown']]);
  await click(app, 'button[aria-label="Add Files"]');
  await app.waitForDocument('first.md');
  const request = {
    multiple: true,
    title: 'Add Markdown Files',
    filters: [{ name: 'Markdown', extensions: ['md', 'markdown', 'mdx', 'mdown'] }],
  };
  assert.ok(app.output.includes(`🔧 Test file chooser asked for ${JSON.stringify(request)}`), app.output);
  await waitForRows(app, "SELECT name, parent_id, file_path FROM tree_nodes WHERE type = 'file' ORDER BY position", [
    { name: 'first.md', parent_id: 'root', file_path: docs['first.md'] },
    { name: 'second.markdown', parent_id: 'root', file_path: docs['second.markdown'] },
  ]);
});

test('Rename from the document menu renames the node and the window, not the file', async () => {
  const id = await rowIdByName(app, 'first.md');
  await documentMenu(app, 'Rename');
  await typeIntoDialog(app, 'Opening chapter');
  await app.waitForDocument('Opening chapter');
  await waitForRows(app, `SELECT name, file_path FROM tree_nodes WHERE id = '${id}'`, [
    { name: 'Opening chapter', file_path: docs['first.md'] },
  ]);
  assert.ok(fs.existsSync(docs['first.md']));
});

// What lies on top at the centre of the first element that matches.
const topmostAt = (css) =>
  app.script(
    `var box = document.querySelector(arguments[0]).getBoundingClientRect();
     var hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
     return hit ? (hit.closest('.dialog') ? 'dialog' : hit.closest('.dialog-overlay') ? 'overlay' : hit.closest('.toolbar-btn') ? 'toolbar' : 'page') : null;`,
    css,
  );

test('under a page dialog the tree toolbar cannot be reached; its New Folder dialog lies on top', async () => {
  assert.equal(await topmostAt('button[aria-label="New Folder"]'), 'toolbar');
  await documentMenu(app, 'Rename');
  assert.equal(await topmostAt('button[aria-label="New Folder"]'), 'overlay');
  await dialogButton(app, 'Rename', 'Cancel');

  await click(app, 'button[aria-label="New Folder"]');
  assert.equal(await topmostAt('.dialog[aria-label="New Folder"]'), 'dialog');
  await dialogButton(app, 'New Folder', 'Cancel');
  assert.equal(await topmostAt('button[aria-label="New Folder"]'), 'toolbar');
});

test('Delete from the document menu removes the node and empties the document pane', async () => {
  const id = await rowIdByName(app, 'Opening chapter');
  await documentMenu(app, 'Delete');
  await dialogButton(app, 'Confirm Delete', 'Delete');
  await app.waitInPage('the empty document pane', "return document.querySelector('.markdown-body') === null;");
  await waitForRows(app, `SELECT id FROM tree_nodes WHERE id = '${id}'`, []);
  assert.ok(fs.existsSync(docs['first.md']), 'the file stays on disk');
});

test('Print from the document menu reaches the print command', async () => {
  await clickRow(app, 'second.markdown');
  await app.waitForDocument('second.markdown');
  await documentMenu(app, 'Print');
  await app.waitForOutput('🖨️ Triggering print dialog');
  await app.waitForOutput('✅ Print dialog opened');
});
