// Nothing the user does is lost silently: a save that fails is shown and tried
// again, and quitting right after a change keeps the change.

import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { databasePath, makeHome } from './lib/app.js';
import { newTopLevelFolder, startedApps, storedNames, waitForRows } from './lib/library.js';

const run = promisify(execFile);
const { start, stop, helpers } = startedApps();

// A helper process that holds `sql` open on the file until it is told to end.
async function holdWithSqlite(file, sql) {
  const child = spawn(
    'python3',
    [
      '-c',
      `
import sqlite3, sys
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("PRAGMA busy_timeout = 10000")
for statement in sys.argv[2].split(";"):
    c.execute(statement)
print("held", flush=True)
sys.stdin.read()
`,
      file,
      sql,
    ],
    { stdio: ['pipe', 'pipe', 'inherit'] },
  );
  helpers.push(child);
  child.stdout.setEncoding('utf8');
  let out = '';
  await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => (out += chunk).includes('held') && resolve());
    child.on('exit', (code) => reject(new Error(`the lock holder ended with ${code}`)));
  });
  return {
    release: async () => {
      child.stdin.end();
      await once(child, 'exit');
    },
  };
}

test('a save that fails while another program locks the file is shown, tried again, and stored once the lock goes', async () => {
  const app = await start();
  await waitForRows(app, 'SELECT name FROM tree_nodes', [{ name: 'Quillane' }]);
  const lock = await holdWithSqlite(databasePath(app.home), 'BEGIN EXCLUSIVE');

  await newTopLevelFolder(app, 'Kept through a lock');
  const shown = await app.waitInPage(
    'the save notice',
    "var n = document.querySelector('.save-notice'); return n ? n.textContent : null;",
    30_000,
  );
  assert.match(shown, /Changes are not saved yet/);
  assert.match(shown, /another program is using the library file/i);
  assert.match(shown, /Quillane keeps trying/);
  assert.ok(shown.includes(databasePath(app.home)), shown);

  await lock.release();
  await app.waitInPage('the notice to go', "return document.querySelector('.save-notice') === null;", 40_000);
  assert.deepEqual(await storedNames(app), ['Kept through a lock', 'Quillane']);
  // Gone before the next start, which would otherwise hand over to it.
  await stop(app);
});

test('quitting right after a change keeps the change', async () => {
  const home = makeHome();
  const app = await start({ home });
  await waitForRows(app, 'SELECT name FROM tree_nodes', [{ name: 'Quillane' }]);
  await newTopLevelFolder(app, 'Made just before quitting');
  // Quit from the keyboard, as a user does; the page may still be saving.
  // The key goes to the focused window through the X test extension, not to
  // the window by id: the window may be gone before xdotool is done with it.
  await run('xdotool', ['search', '--onlyvisible', '--name', '^Quillane$', 'windowfocus'], { timeout: 20_000 });
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+q'], { timeout: 20_000 });
  // A save still under way is waited for (up to 5 s) before the window goes.
  const deadline = Date.now() + 60_000;
  while ((await app.windowTitles()).includes('Quillane') && Date.now() < deadline)
    await new Promise((r) => setTimeout(r, 200));
  assert.ok(!(await app.windowTitles()).includes('Quillane'), `the window closed:\n${app.output}`);
  await stop(app);

  const again = await start({ home });
  assert.deepEqual(await storedNames(again), ['Made just before quitting', 'Quillane']);
});
