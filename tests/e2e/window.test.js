// The window's own buttons in the page's title bar: where they sit, that they
// stay there through resizes, and what they do. A stand-in window manager
// (x_helper wm) lets the window be maximized and minimized under Xvfb.

import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { App, eventually } from './lib/app.js';

const HELPER = process.env.QUILLANE_X_HELPER;
const run = promisify(execFile);

// The page asks for its buttons 8 pixels left and 4 up of their resting row:
// 14-pixel buttons at x 12, 32 and 52 in a 28-pixel title band, y 4 from its bottom.
const BUTTONS = [
  { name: 'close', x: 12, colour: 'ff5f57' },
  { name: 'minimize', x: 32, colour: 'febc2e' },
  { name: 'maximize', x: 52, colour: '28c840' },
];
const TOP = 28 - 4 - 14;

let wm;
before(async () => {
  wm = spawn(HELPER, ['wm'], { stdio: ['ignore', 'pipe', 'inherit'] });
  await once(wm.stdout, 'data');
});
after(() => wm?.kill());

async function windowGeometry() {
  const { stdout } = await run('xwininfo', ['-name', 'Quillane']);
  const field = (label) => Number(stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return {
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    mapped: /Map State: IsViewable/.test(stdout),
  };
}

// The screen position of a button's centre.
async function centreOf(app, button) {
  const win = await windowGeometry();
  const view = (await app.invoke('plugin:webview|webview_position')).value;
  return { x: win.x + view.x + button.x + 7, y: win.y + view.y + TOP + 7 };
}

async function colourAt({ x, y }) {
  return (await run(HELPER, ['pixel', String(x), String(y)])).stdout.trim();
}

const buttonsShown = (app) => async () => {
  const colours = [];
  for (const button of BUTTONS) colours.push(await colourAt(await centreOf(app, button)));
  return colours.every((c, i) => c === BUTTONS[i].colour) || colours;
};

describe('the window buttons', () => {
  let app;
  before(async () => {
    app = await App.start();
  });
  after(async () => {
    await app?.stop();
  });

  test('sit in the title bar where the page asks, also after a resize reported to the page', async () => {
    await eventually('the three buttons in the title bar', buttonsShown(app));

    await app.driver.executeScript(`
      window.__resizes = [];
      var bridge = window.__QUILLANE_BRIDGE__;
      var id = bridge.addCallback(function (e) { window.__resizes.push(e.payload); });
      bridge.call('plugin:event|listen', { event: 'quillane://window-resized', webview: 'main', callback: id });`);
    await app.driver.manage().window().setRect({ width: 900, height: 500 });
    await eventually('the resize to reach the page', async () =>
      app.script('return window.__resizes.some(function (r) { return r.width === 900 && r.height === 500; });'),
    );
    await eventually('the buttons after the resize', buttonsShown(app));
  });

  test('maximize and restore, then minimize the window', async () => {
    const isMaximized = async () => (await app.invoke('plugin:window|is_maximized')).value;
    const click = async (name) => {
      const { x, y } = await centreOf(
        app,
        BUTTONS.find((b) => b.name === name),
      );
      await run(HELPER, ['click', String(x), String(y)]);
    };

    await click('maximize');
    await eventually('a maximized window', async () => (await isMaximized()) === true);
    await click('maximize');
    await eventually('a restored window', async () => (await isMaximized()) === false);
    await click('minimize');
    await eventually('a minimized window', async () => (await windowGeometry()).mapped === false);
  });
});

describe('the close button', () => {
  test('closes the window', async () => {
    const app = await App.start();
    try {
      await eventually('the three buttons in the title bar', buttonsShown(app));
      const { x, y } = await centreOf(app, BUTTONS[0]);
      await run(HELPER, ['click', String(x), String(y)]);
      await eventually('the window to go', async () => {
        const { stdout } = await run('xwininfo', ['-root', '-children']);
        return !/"Quillane/.test(stdout);
      });
    } finally {
      await app.stop();
    }
  });
});
