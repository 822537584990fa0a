// The file chooser ("plugin:dialog|open"): what the page gets back for a
// choice. A test build takes the user's choice from the file named by
// QUILLANE_TEST_FILE_CHOOSER, read at every call, in place of the dialog.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { App, tempDir, writeFiles } from './lib/app.js';

const answerFile = path.join(tempDir('quillane-e2e-chooser-'), 'answer.json');
const choose = (answer) => fs.writeFileSync(answerFile, JSON.stringify(answer));

let app;
before(async () => {
  choose(null);
  app = await App.start({ env: { QUILLANE_TEST_FILE_CHOOSER: answerFile } });
});
after(async () => {
  await app?.stop();
});

const MARKDOWN = {
  multiple: true,
  title: 'Add Markdown Files',
  filters: [{ name: 'Markdown', extensions: ['md', 'markdown', 'mdx', 'mdown'] }],
};

test('the chosen files come back as absolute paths, several only when several were allowed', async () => {
  const files = writeFiles(tempDir('quillane-e2e-chosen-'), { 'a.md': 'a', 'b c.MD': 'b', 'é.markdown': 'e' });
  const chosen = [files['a.md'], files['b c.MD'], files['é.markdown']];
  const cases = [
    { args: MARKDOWN, choice: chosen, value: chosen },
    { args: { ...MARKDOWN, multiple: false }, choice: [files['b c.MD']], value: files['b c.MD'] },
    { args: {}, choice: [files['a.md']], value: files['a.md'] },
    { args: { directory: true }, choice: [path.dirname(files['a.md'])], value: path.dirname(files['a.md']) },
    { args: MARKDOWN, choice: ['relative/a.md', files['a.md'], 'b.md'], value: [files['a.md']] },
    { args: MARKDOWN, choice: ['relative/a.md'], value: null },
    { args: MARKDOWN, choice: null, value: null },
    { args: { multiple: false }, choice: null, value: null },
  ];
  for (const c of cases) {
    choose(c.choice);
    const reply = await app.invoke('plugin:dialog|open', c.args);
    assert.deepEqual(reply, { ok: true, value: c.value }, JSON.stringify(c));
  }
  assert.ok(app.output.includes(`🔧 Test file chooser asked for ${JSON.stringify(MARKDOWN)}`), app.output);
});

test('malformed requests are refused, naming what is wrong', async () => {
  choose([]);
  const cases = [
    { args: { multiple: 'yes' }, mentions: '`multiple`' },
    { args: { directory: 1 }, mentions: '`directory`' },
    { args: { title: 3 }, mentions: '`title`' },
    { args: { filters: 'md' }, mentions: '`filters`' },
    { args: { filters: [{ name: 'Markdown' }] }, mentions: '`filters`' },
    { args: { filters: [{ name: 'Markdown', extensions: [3] }] }, mentions: '`filters`' },
    { args: { filters: [{ name: 'Markdown', extensions: ['m?'] }] }, mentions: 'unusable extension' },
    { args: { filters: [{ name: 'Markdown', extensions: ['../x'] }] }, mentions: 'unusable extension' },
  ];
  for (const c of cases) {
    const reply = await app.invoke('plugin:dialog|open', c.args);
    assert.equal(reply.ok, false, JSON.stringify(c));
    assert.ok(reply.error.includes(c.mentions), `${JSON.stringify(c)}: ${reply.error}`);
  }
});
