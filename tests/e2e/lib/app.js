// Starts the real Quillane binary through WebKitWebDriver and drives it.
//
// Each test file runs inside its own `dbus-run-session` and X display (see
// CMakeLists.txt), so the single-instance name and the window are its own.
// Every start gets a fresh HOME with the XDG folders inside it, unless a test
// hands in the HOME of an earlier start to see what that one left behind.

import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { Builder, By } from 'selenium-webdriver';

export { By };

const DRIVER = process.env.QUILLANE_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';
export const APP_ORIGIN = 'quillane://localhost';
export const IDENTIFIER = 'app.quillane.Quillane';

export function binary() {
  const bin = process.env.QUILLANE_BIN;
  if (!bin) throw new Error('QUILLANE_BIN must name the quillane binary built with -DQUILLANE_AUTOMATION=ON');
  return bin;
}

// A temporary folder with its symbolic links resolved, so that the paths the
// app reports back are the ones the test built.
export function tempDir(prefix) {
  return fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), prefix)));
}

// Writes `files` ({relative path: text}) under `root` and returns absolute paths.
export function writeFiles(root, files) {
  const paths = {};
  for (const [name, text] of Object.entries(files)) {
    const file = path.join(root, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, text);
    paths[name] = file;
  }
  return paths;
}

export function makeHome() {
  const home = tempDir('quillane-e2e-home-');
  for (const dir of ['.config', '.local/share', '.cache']) fs.mkdirSync(path.join(home, dir), { recursive: true });
  fs.mkdirSync(path.join(home, 'runtime'), { mode: 0o700 });
  return home;
}

export function homeEnv(home) {
  return {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_RUNTIME_DIR: path.join(home, 'runtime'),
    // Nothing listens for accessibility here; asking the bus for it only slows the start.
    NO_AT_BRIDGE: '1',
    GSETTINGS_BACKEND: 'memory',
  };
}

export function databasePath(home) {
  return path.join(home, '.config', IDENTIFIER, 'quillane.db');
}

async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// One plain request without keep-alive: a pooled socket would hold the test
// process open for seconds after the driver has gone.
function driverReady(port) {
  return new Promise((resolve) => {
    const request = http.get({ host: '127.0.0.1', port, path: '/status', agent: false }, (response) => {
      response.resume();
      resolve(response.statusCode === 200);
    });
    request.on('error', () => resolve(false));
  });
}

async function until(what, probe, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline)
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${last ? `: ${last}` : ''}`);
    await sleep(100);
  }
}

// One running app: the driver process, its WebDriver session and everything
// the app (and so the driver, which passes it through) wrote to stdout/stderr.
export class App {
  #driverProcess;
  #output = '';
  #closed;

  constructor(driverProcess, home, env) {
    this.#driverProcess = driverProcess;
    this.home = home;
    this.env = env;
    driverProcess.stdout.setEncoding('utf8');
    driverProcess.stderr.setEncoding('utf8');
    driverProcess.stdout.on('data', (chunk) => (this.#output += chunk));
    driverProcess.stderr.on('data', (chunk) => (this.#output += chunk));
    // 'close' comes only when every holder of the pipes has gone: the driver,
    // the app it launched and the app's web processes.
    this.#closed = once(driverProcess, 'close');
  }

  // What the file chooser answers from now on: an array of paths, or null
  // for a cancelled choice.
  answerFileChooser(answer) {
    fs.writeFileSync(this.env.QUILLANE_TEST_FILE_CHOOSER, JSON.stringify(answer));
  }

  // `env` adds variables to the app's environment: GTK_THEME for the dark scheme,
  // QUILLANE_TEST_FILE_CHOOSER (a file holding the file chooser's answer in test builds).
  // Unless a test names its own, the chooser's answer file lies in the app's
  // home and starts as a cancelled choice.
  static async start({ documents = [], home = makeHome(), env = {} } = {}) {
    const port = await freePort();
    const chooserAnswer = path.join(home, 'file-chooser-answer.json');
    fs.writeFileSync(chooserAnswer, 'null');
    const appEnv = { ...homeEnv(home), QUILLANE_TEST_FILE_CHOOSER: chooserAnswer, ...env };
    const driverProcess = spawn(DRIVER, [`--port=${port}`], {
      env: appEnv,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const app = new App(driverProcess, home, appEnv);
    const url = `http://127.0.0.1:${port}`;
    try {
      await until('WebKitWebDriver to listen', () => driverReady(port), 40_000);
      app.driver = await new Builder()
        .disableEnvironmentOverrides()
        .usingServer(url)
        .withCapabilities({
          // The driver checks the name the app reports about itself.
          browserName: 'Quillane',
          'webkitgtk:browserOptions': { binary: binary(), args: ['--automation', ...documents] },
        })
        .build();
      await app.driver.manage().setTimeouts({ script: 40_000 });
      await app.waitForMount();
    } catch (error) {
      await app.stop();
      throw new Error(`${error.message}\n--- app output ---\n${app.output}`);
    }
    return app;
  }

  get output() {
    return this.#output;
  }

  async waitForOutput(text, timeoutMs = 40_000) {
    await until(`the app to print ${JSON.stringify(text)}`, () => this.#output.includes(text), timeoutMs).catch((e) => {
      throw new Error(`${e.message}\n--- app output ---\n${this.#output}`);
    });
  }

  async waitForMount() {
    await until(
      'the page to mount into #root',
      () =>
        this.driver.executeScript("var r = document.getElementById('root'); return !!r && r.childElementCount > 0;"),
      60_000,
    );
  }

  // Calls the bridge from inside the page, as the page's own code does.
  // Answers {ok: true, value} (an ArrayBuffer comes back as {bytes: [...]})
  // or {ok: false, error}.
  async invoke(cmd, args = {}) {
    return this.driver.executeAsyncScript(
      `var done = arguments[arguments.length - 1];
       window.__QUILLANE_BRIDGE__.call(arguments[0], arguments[1]).then(
         function (v) { done({ ok: true, value: v instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(v)) } : v }); },
         function (e) { done({ ok: false, error: e }); });`,
      cmd,
      args,
    );
  }

  // Subscribes the page to native `events` through the bridge's event
  // listeners, as the page's own code does, and keeps every delivery in
  // order; `recordedEvents` reads them back as [{event, payload}].
  async recordEvents(events) {
    const reply = await this.driver.executeAsyncScript(
      `var done = arguments[arguments.length - 1];
       var bridge = window.__QUILLANE_BRIDGE__;
       window.__recordedEvents = window.__recordedEvents || [];
       Promise.all(arguments[0].map(function (name) {
         var id = bridge.addCallback(function (e) { window.__recordedEvents.push({ event: e.event, payload: e.payload }); });
         return bridge.call('plugin:event|listen', { event: name, webview: null, callback: id });
       })).then(function () { done({ ok: true }); }, function (e) { done({ ok: false, error: String(e) }); });`,
      events,
    );
    if (!reply.ok) throw new Error(`could not listen to ${events.join(', ')}: ${reply.error}`);
  }

  async recordedEvents() {
    return this.driver.executeScript('return window.__recordedEvents || [];');
  }

  async script(body, ...args) {
    return this.driver.executeScript(body, ...args);
  }

  // Polls `body` in the page until it returns something truthy.
  // Waits until the page has painted what it holds now: its images decoded,
  // then two animation frames. The first frames after a start can take
  // seconds on a busy machine, so this polls instead of holding one script
  // open against the driver's script timeout.
  async painted(timeoutMs = 60_000) {
    await this.script(`window.__quillanePainted = false;
      Promise.all(Array.from(document.images).map(function (i) { return i.decode().catch(function () {}); }))
        .then(function () { requestAnimationFrame(function () { requestAnimationFrame(function () { window.__quillanePainted = true; }); }); });`);
    await this.waitInPage('two painted frames', 'return window.__quillanePainted === true;', timeoutMs);
  }

  // The page's picture as the driver takes it. Without GL compositing the
  // web view draws only where something changed, and the driver waits for
  // its next drawing: until the picture comes, a pixel the eye cannot see is
  // shown and hidden again to give it one.
  async screenshot() {
    let taken = false;
    const shot = this.driver.takeScreenshot().finally(() => (taken = true));
    for (let shown = true; !taken; shown = !shown) {
      await this.script(
        `var pixel = document.getElementById('quillane-test-redraw');
        if (!pixel) {
          pixel = document.createElement('div');
          pixel.id = 'quillane-test-redraw';
          pixel.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;background:rgba(0,0,0,0.001)';
          document.documentElement.append(pixel);
        }
        pixel.hidden = !arguments[0];`,
        shown,
      );
      await Promise.race([shot, sleep(100)]);
    }
    await this.script(`document.getElementById('quillane-test-redraw')?.remove();`);
    return Buffer.from(await shot, 'base64');
  }

  async waitInPage(what, body, timeoutMs = 40_000) {
    return until(what, () => this.driver.executeScript(body), timeoutMs);
  }

  async waitForDocument(name, timeoutMs = 40_000) {
    const title = `Quillane - ${name}`;
    await until(
      `the window title ${JSON.stringify(title)}`,
      async () => (await this.windowTitles()).includes(title),
      timeoutMs,
    ).catch(async (e) => {
      throw new Error(
        `${e.message}; window titles: ${JSON.stringify(await this.windowTitles())}\n--- app output ---\n${this.#output}`,
      );
    });
    await this.waitInPage(
      'the document to render',
      "return document.querySelector('.markdown-body') !== null && document.querySelector('.markdown-body').childElementCount > 0;",
    );
  }

  // The titles of the app's top-level X windows, as the display server holds
  // them: this is the native window title, not the page's document.title.
  async windowTitles() {
    const { stdout } = await promisify(execFile)('xwininfo', ['-root', '-children']);
    return [...stdout.matchAll(/^\s+0x[0-9a-f]+ "(.*)": \(/gm)].map((m) => m[1]);
  }

  // Quits the session and waits until the app and its web processes are gone,
  // so that a following start in the same D-Bus session is a first instance.
  // The app exits when the driver closes its window; should that hang, the
  // driver and then the app it launched are ended by their process ids.
  async stop() {
    const launched = childrenOf(this.#driverProcess.pid);
    if (this.driver) await within(10_000, this.driver.quit()).catch(() => {});
    this.driver = undefined;
    if (this.#driverProcess.exitCode === null && this.#driverProcess.signalCode === null)
      this.#driverProcess.kill('SIGTERM');
    if (
      await within(5_000, this.#closed).then(
        () => true,
        () => false,
      )
    )
      return;
    for (const pid of launched) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
    await within(5_000, this.#closed).catch(() => {});
  }
}

function childrenOf(parent) {
  const children = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The parent id is the second field after the parenthesised command name.
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === parent) children.push(Number(entry));
    } catch {
      // the process ended while we looked
    }
  }
  return children;
}

function within(ms, promise) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// A plain launch of the binary, as a desktop "Open With" does it.
// Asks `probe` every 100 ms until it answers true; fails with its last answer
// once `timeoutMs` has passed.
export async function eventually(what, probe, timeoutMs = 40_000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    last = await probe();
    if (last === true) return;
    await sleep(100);
  }
  assert.fail(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

export async function launchPlain(env, args, timeoutMs = 40_000) {
  const child = spawn(binary(), args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (c) => (output += c));
  child.stderr.on('data', (c) => (output += c));
  const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
  const [code, signal] = await once(child, 'exit');
  clearTimeout(timer);
  return { code, signal, output };
}
