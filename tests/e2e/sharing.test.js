// A library is written by one process only: one that failed to load is never
// written, and a second Quillane on it from another session only reads it.

import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { once } from 'node:events';
import fs from 'node:fs';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { databasePath, makeHome } from './lib/app.js';
import {
  closeMessage,
  messageDialog,
  newTopLevelFolder,
  rowIdByName,
  startedApps,
  storedNames,
  waitForRows,
} from './lib/library.js';

const run = promisify(execFile);
const { start, stop, helpers } = startedApps();

function notice(app) {
  return app.script("var n = document.querySelector('.save-notice'); return n ? n.textContent : null;");
}

function hash(file) {
  return createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

test('a damaged library is named as such, left byte for byte, and the app stays usable', async () => {
  const home = makeHome();
  const first = await start({ home });
  await newTopLevelFolder(first, 'Filler');
  await waitForRows(first, 'SELECT count(*) AS n FROM tree_nodes', (rows) => rows[0].n === 2);
  await stop(first);
  // Enough rows that the file has middle pages, then three of them spoiled.
  const file = databasePath(home);
  await run('python3', [
    '-c',
    `
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.executemany("INSERT INTO tree_nodes (id, name, type, parent_id, content, position) VALUES (?, 'n', 'file', 'root', ?, ?)",
              [("n%d" % i, chr(97 + i % 26) * 900, i + 1) for i in range(300)])
c.commit()
`,
    file,
  ]);
  const bytes = fs.readFileSync(file);
  const middle = Math.floor(bytes.length / 2 / 4096) * 4096;
  for (let i = middle; i < middle + 3 * 4096; i++) bytes[i] = (i * 7919) % 251;
  fs.writeFileSync(file, bytes);
  const before = hash(file);

  const app = await start({ home });
  const { text } = await messageDialog(app);
  assert.match(text, /The library could not be loaded: the library file is damaged/);
  assert.ok(text.includes(file), text);
  assert.match(await notice(app), /Changes are not saved/);
  // Usable: the default tree, and edits stay in the window.
  await closeMessage(app);
  await newTopLevelFolder(app, 'Only in memory');
  await stop(app);
  assert.equal(hash(file), before);
});

test('a second Quillane on the same library from another session shows it, says why it saves nothing, and writes nothing', async () => {
  const home = makeHome();
  const a = await start({ home });
  await newTopLevelFolder(a, 'From A');
  await waitForRows(a, 'SELECT name FROM tree_nodes ORDER BY name', [{ name: 'From A' }, { name: 'Quillane' }]);

  // Another login of the same user: its own session bus, so no hand-over.
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  helpers.push(bus);
  bus.stdout.setEncoding('utf8');
  const [address] = await once(bus.stdout, 'data');
  const b = await start({ home, env: { DBUS_SESSION_BUS_ADDRESS: address.trim() } });
  await rowIdByName(b, 'From A');
  const shown = await b.waitInPage(
    'the read-only notice',
    "var n = document.querySelector('.save-notice'); return n ? n.textContent : null;",
    20_000,
  );
  assert.match(shown, /The library is open in Quillane in another session/);

  await newTopLevelFolder(b, 'From B');
  await newTopLevelFolder(a, 'Also from A');
  await waitForRows(a, 'SELECT name FROM tree_nodes ORDER BY name', [
    { name: 'Also from A' },
    { name: 'From A' },
    { name: 'Quillane' },
  ]);
  assert.equal(await notice(a), null);
  await stop(b);
  assert.deepEqual(await storedNames(a), ['Also from A', 'From A', 'Quillane']);
});
