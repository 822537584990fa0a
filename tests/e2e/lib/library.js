// Helpers for the tests that build a library through the page: clicks and
// typing as a user does them, the stored tree, and the answer of the system's
// file chooser, which no test can click through.

import assert from 'node:assert/strict';
import { after } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { isDeepStrictEqual } from 'node:util';
import { App, By } from './app.js';

const DB = 'sqlite:quillane.db';

export async function select(app, query) {
  const loaded = await app.invoke('plugin:sql|load', { db: DB });
  assert.equal(loaded.ok, true, loaded.error);
  const reply = await app.invoke('plugin:sql|select', { db: DB, query, values: [] });
  assert.equal(reply.ok, true, reply.error);
  return reply.value;
}

/** Polls `query` until its rows satisfy `accept` (or equal it), and returns them. */
export async function waitForRows(app, query, accept, timeoutMs = 60_000) {
  const matches = typeof accept === 'function' ? accept : (rows) => isDeepStrictEqual(rows, accept);
  const deadline = Date.now() + timeoutMs;
  let rows;
  while (Date.now() < deadline) {
    rows = await select(app, query);
    if (matches(rows)) return rows;
    await sleep(100);
  }
  if (typeof accept === 'function') assert.fail(`${query} never matched: ${JSON.stringify(rows)}`);
  assert.deepEqual(rows, accept, query);
  return rows;
}

export async function click(app, css) {
  await app.waitInPage(`an element ${css}`, `return document.querySelector(${JSON.stringify(css)}) !== null;`);
  await app.driver.findElement(By.css(css)).click();
}

export const rowCss = (id) => `.tree-item[data-node-id="${id}"]`;

export async function rowIdByName(app, name) {
  return app.waitInPage(
    `the tree row ${name}`,
    `var rows = Array.from(document.querySelectorAll('.tree-item'));
     var row = rows.find(function (r) { return r.querySelector('.tree-label').textContent === ${JSON.stringify(name)}; });
     return row ? row.getAttribute('data-node-id') : null;`,
  );
}

export async function clickRow(app, name) {
  await click(app, rowCss(await rowIdByName(app, name)));
}

/** Types into the open dialog's field and confirms with Enter. */
export async function typeIntoDialog(app, text) {
  const field = await app.driver.findElement(By.css('.dialog .dialog-input'));
  await field.clear();
  await field.sendKeys(text, '\uE007');
}

export async function documentMenu(app, entry) {
  await click(app, '.options-button');
  const item = await app.waitInPage(
    `the document menu entry ${entry}`,
    `return Array.from(document.querySelectorAll('.dropdown-menu-item')).find(function (e) { return e.textContent.trim() === ${JSON.stringify(entry)}; }) || null;`,
  );
  await item.click();
}

export async function dialogButton(app, heading, label) {
  const button = await app.waitInPage(
    `the ${label} button of ${heading}`,
    `var dialog = Array.from(document.querySelectorAll('.dialog')).find(function (d) { return d.querySelector('h3').textContent === ${JSON.stringify(heading)}; });
     return dialog ? Array.from(dialog.querySelectorAll('button')).find(function (b) { return b.textContent === ${JSON.stringify(label)}; }) || null : null;`,
  );
  await button.click();
}

/** Waits for the page's message dialog and returns its heading and text. */
export async function messageDialog(app, timeoutMs = 60_000) {
  return app.waitInPage(
    'the message dialog',
    `var dialog = Array.from(document.querySelectorAll('.dialog')).find(function (d) {
       return Array.from(d.querySelectorAll('button')).some(function (b) { return b.textContent === 'OK'; });
     });
     return dialog ? { heading: dialog.querySelector('h3').textContent, text: dialog.querySelector('p').textContent } : null;`,
    timeoutMs,
  );
}

export async function closeMessage(app) {
  const { heading } = await messageDialog(app);
  await dialogButton(app, heading, 'OK');
}

// Apps and helper processes of one test file, ended when the file's tests are
// over, whether they passed or not. Call once at the top of a test file.
export function startedApps() {
  const running = [];
  const helpers = [];
  after(async () => {
    for (const app of running) await app.stop();
    for (const child of helpers) child.kill('SIGTERM');
  });
  return {
    helpers,
    async start(options) {
      const app = await App.start(options);
      running.push(app);
      return app;
    },
    async stop(app) {
      await app.stop();
      running.splice(running.indexOf(app), 1);
    },
  };
}

// Makes a folder at the top of the library through New Folder.
export async function newTopLevelFolder(app, name) {
  await clickRow(app, 'Quillane');
  await click(app, 'button[aria-label="New Folder"]');
  await typeIntoDialog(app, name);
  return rowIdByName(app, name);
}

// The names of every stored tree row, in name order.
export async function storedNames(app) {
  return (await select(app, 'SELECT name FROM tree_nodes ORDER BY name')).map((row) => row.name);
}
