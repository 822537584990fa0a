// What the page-side benchmarks share: throw-away profiles, a small W3C
// WebDriver client over WebKitWebDriver, the program's console lines with their
// arrival times, process memory, the native baseline tool and statistics.

import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, chmodSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const benchDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const repoDir = resolve(benchDir, '..');
export const buildDir = resolve(repoDir, process.env.QUILLANE_BENCH_BUILD ?? 'build-bench');
// QUILLANE_BENCH_PROGRAM runs another build of the program against this build's tools.
export const programPath = process.env.QUILLANE_BENCH_PROGRAM ?? join(buildDir, 'src/quillane');
export const baselinePath = join(buildDir, 'bench/startup/quillane_baseline_window');
export const nativePath = join(buildDir, 'bench/native/quillane_native_bench');
export const execStampPath = join(buildDir, 'bench/startup/quillane_exec_stamp');
export const probePath = join(buildDir, 'bench/startup/libquillane_message_probe.so');

export const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

/** A fresh HOME and XDG folders; `dispose` removes them. */
export function freshProfile() {
  const root = mkdtempSync(join(tmpdir(), 'quillane-bench-'));
  const env = {
    HOME: join(root, 'home'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_STATE_HOME: join(root, 'state'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true });
  chmodSync(env.XDG_RUNTIME_DIR, 0o700);
  // A web process outliving its program may still be writing caches here.
  const dispose = () => {
    try {
      rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch (error) {
      process.stderr.write(`note: ${root} left behind: ${error.message}\n`);
    }
  };
  return { root, env, dispose };
}

/** Runs the native baseline tool; answers its JSON figures (or null). */
export function native(...words) {
  const result = spawnSync(nativePath, words.map(String), { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`quillane_native_bench ${words.join(' ')}: ${result.stderr}`);
  const text = result.stdout.trim();
  return text ? JSON.parse(text) : null;
}

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** Children of `pid`, read from /proc. */
function childrenOf(pid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The name may hold spaces and parentheses; the fields after it do not.
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(rest[1]) === pid) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

export function descendantsOf(pid) {
  const all = [];
  const queue = [pid];
  while (queue.length) {
    for (const child of childrenOf(queue.shift())) {
      all.push(child);
      queue.push(child);
    }
  }
  return all;
}

export function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

/** VmHWM and VmRSS of a process, in MiB. */
export function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? NaN);
  return { hwm: kib('VmHWM') / 1024, rss: kib('VmRSS') / 1024 };
}

/**
 * A WebDriver session on `binary` (the program or the baseline window), started
 * through WebKitWebDriver in its own fresh profile. Lines the program writes
 * (its page's console included) are kept with their arrival time.
 */
export class Session {
  // `direct` starts the program itself, without a driver in the way (its
  // console lines still come, scripts cannot be run). `arrivals` names a file
  // that the message probe fills with the arrival time of every page message.
  static async start({ binary, args = [], profile = freshProfile(), direct = false, arrivals = null }) {
    const port = direct ? 0 : await freePort();
    const env = { ...process.env, ...profile.env, NO_AT_BRIDGE: '1' };
    if (arrivals) {
      env.QUILLANE_BENCH_ARRIVALS = arrivals;
      args = [probePath, binary, '--automation', ...args];
      binary = execStampPath;
    } else {
      args = ['--automation', ...args];
    }
    const [program, words] = direct ? [binary, args] : ['WebKitWebDriver', [`--port=${port}`]];
    const driver = spawn(program, words, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const session = new Session(driver, port, profile, direct);
    for (const stream of [driver.stdout, driver.stderr]) session.#collect(stream);
    if (!direct) await session.#connect(binary, args);
    return session;
  }

  lines = [];
  #waiters = [];

  constructor(driver, port, profile, direct) {
    this.driver = driver;
    this.direct = direct;
    this.base = `http://127.0.0.1:${port}`;
    this.profile = profile;
  }

  #collect(stream) {
    let pending = '';
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      const at = nowMs();
      pending += chunk;
      let cut;
      while ((cut = pending.indexOf('\n')) >= 0) {
        const line = { text: pending.slice(0, cut), at };
        pending = pending.slice(cut + 1);
        this.lines.push(line);
        if (process.env.QUILLANE_BENCH_VERBOSE) process.stderr.write(`  | ${line.text}\n`);
        this.#waiters = this.#waiters.filter((waiter) => !waiter(line));
      }
    });
  }

  /** The first line (already seen or still to come) that contains `text`. */
  waitForLine(text, timeoutMs = 120_000) {
    const seen = this.lines.find((line) => line.text.includes(text));
    if (seen) return Promise.resolve(seen);
    return new Promise((resolveLine, reject) => {
      const timer = setTimeout(() => reject(new Error(`no line "${text}" within ${timeoutMs} ms`)), timeoutMs);
      this.#waiters.push((line) => {
        if (!line.text.includes(text)) return false;
        clearTimeout(timer);
        resolveLine(line);
        return true;
      });
    });
  }

  // Plain HTTP without a reply deadline: rendering a large document may keep
  // the page, and so the driver's answer, busy for minutes.
  #request(method, path, body) {
    const payload = body === undefined ? undefined : JSON.stringify(body);
    return new Promise((resolveReply, reject) => {
      const request = httpRequest(
        `${this.base}${path}`,
        {
          method,
          headers: payload ? { 'content-type': 'application/json', 'content-length': Buffer.byteLength(payload) } : {},
        },
        (response) => {
          let text = '';
          response.setEncoding('utf8');
          response.on('data', (chunk) => (text += chunk));
          response.on('end', () => {
            let reply;
            try {
              reply = JSON.parse(text);
            } catch {
              return reject(new Error(`${method} ${path}: ${text}`));
            }
            if (response.statusCode >= 400)
              reject(new Error(`${method} ${path}: ${JSON.stringify(reply.value ?? reply)}`));
            else resolveReply(reply.value);
          });
        },
      );
      request.on('error', reject);
      request.end(payload);
    });
  }

  async #connect(binary, args) {
    for (let attempt = 0; ; ++attempt) {
      try {
        await this.#request('GET', '/status');
        break;
      } catch (error) {
        if (attempt > 100) throw error;
        await sleep(50);
      }
    }
    const value = await this.#request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    this.id = value.sessionId;
    await this.#request('POST', `/session/${this.id}/timeouts`, { script: 600_000 });
  }

  /** The program's process (the driver's child) and its web process. */
  processes() {
    // The exec stamp, when used, became the program in place.
    const app = this.direct ? this.driver.pid : childrenOf(this.driver.pid).find((pid) => processName(pid) !== '');
    const web = descendantsOf(app).find((pid) => processName(pid).startsWith('WebKitWebProces'));
    return { app, web };
  }

  execute(script, ...args) {
    return this.#request('POST', `/session/${this.id}/execute/sync`, { script, args });
  }

  /** Runs `script` as an async function body; its returned value is the answer. */
  run(script, ...args) {
    const wrapped = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${script} })(...Array.prototype.slice.call(arguments, 0, -1)).then(
        (value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`;
    return this.#request('POST', `/session/${this.id}/execute/async`, { script: wrapped, args }).then((answer) => {
      if (answer && answer.error !== undefined) throw new Error(`page: ${answer.error}`);
      return answer?.value;
    });
  }

  async close() {
    try {
      if (this.id) await this.#request('DELETE', `/session/${this.id}`);
    } catch {
      // the program may already be gone
    }
    for (const pid of [...descendantsOf(this.driver.pid)].reverse()) {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        // already ended
      }
    }
    this.driver.kill('SIGTERM');
    await new Promise((done) => (this.driver.exitCode !== null ? done() : this.driver.once('exit', done)));
    this.profile.dispose();
  }
}
