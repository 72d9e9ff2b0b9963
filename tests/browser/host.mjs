// Starts vardle-host serve on a described machine with a fresh home, and a headless Chromium.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import http from 'node:http';
import net from 'node:net';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
// The tests may run from a copy in the build folder, where their modules are installed.
export const sourceDir = process.env.VARDLE_SOURCE_DIR || path.resolve(here, '..', '..');

function hostProgram() {
  return process.env.VARDLE_HOST || path.join(sourceDir, 'build', 'default', 'vardle-host');
}

function chromiumProgram() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {}
  }
  throw new Error('no chromium on PATH; set CHROMIUM');
}

// Installs the reference widget as a user gets it, its libraries included. Under CTest the
// modules were fetched once before the tests (widget_libraries, VARDLE_WIDGET_MODULES).
export function installWidget(target) {
  execFileSync(path.join(sourceDir, 'script', 'install_widget.sh'), [target],
               { stdio: ['ignore', 'ignore', 'inherit'] });
}

// A laptop's memory in pages of 4 KiB: free 1500 MB, active 1000, inactive 500, wired 500.
export const laptopMemory = {
  host: { vm: { free: 384000, active: 256000, inactive: 128000, wired: 128000 } },
  swap: { files: { swapfile0: 64 * 1048576, swapfile1: 128 * 1048576, sleepimage: 4096 } },
};

export class Host {
  // machine: the described machine's document; widget: a folder to serve in place of the
  // installed reference widget; descriptorLimit: the host's hard and soft limit on open files;
  // config: the user's configuration folder (a fresh one by default), which a later start
  // may be given again; holdClock: the described clock moves only when told, not with the
  // wall clock.
  static async start({ machine = laptopMemory, widget, descriptorLimit, config, holdClock } = {}) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vardle-browser-'));
    const home = path.join(dir, 'home');
    const configDir = config || path.join(dir, 'config');
    const widgetDir = widget || path.join(home, 'Library', 'Widgets', 'vardle2.wdgt');
    if (!widget) installWidget(widgetDir);
    fs.mkdirSync(home, { recursive: true });
    const machineFile = path.join(dir, 'machine.json');
    fs.writeFileSync(machineFile, JSON.stringify(machine));
    // --verbose: the tests read the host's event lines.
    const args = ['serve', '--port', '0', '--machine', machineFile, '--home', home,
                  '--widget', widgetDir, '--verbose'];
    if (holdClock) args.push('--hold-clock');
    const options = { stdio: ['ignore', 'pipe', 'pipe'],
                      env: { ...process.env, XDG_CONFIG_HOME: configDir } };
    const child = descriptorLimit
      ? spawn('sh', ['-c', `ulimit -n ${Number(descriptorLimit)} && exec "$0" "$@"`,
                     hostProgram(), ...args], options)
      : spawn(hostProgram(), args, options);
    const host = new Host(child, dir, home, widgetDir);
    host.settingsFile = path.join(configDir, 'vardle', 'settings.json');
    host.url = await host.#firstLine();
    const u = new URL(host.url);
    host.port = Number(u.port);
    host.origin = u.origin;
    host.secret = new URLSearchParams(u.hash.slice(1)).get('secret');
    return host;
  }

  constructor(child, dir, home, widgetDir) {
    this.child = child;
    this.dir = dir;
    this.home = home;
    this.widgetDir = widgetDir;
    this.events = [];
    this.stderr = '';
    this.waiters = [];
    let partial = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => {
      this.stderr += text;
      partial += text;
      let nl;
      while ((nl = partial.indexOf('\n')) >= 0) {
        const line = partial.slice(0, nl);
        partial = partial.slice(nl + 1);
        try {
          this.events.push(JSON.parse(line));
        } catch {
          continue;
        }
        this.waiters = this.waiters.filter((w) => !w());
      }
    });
  }

  #firstLine() {
    return new Promise((resolve, reject) => {
      let out = '';
      this.child.stdout.setEncoding('utf8');
      this.child.stdout.on('data', (text) => {
        out += text;
        if (out.includes('\n')) resolve(out.split('\n')[0]);
      });
      this.child.on('exit', (code) => reject(new Error(`vardle-host ended (${code}): ${this.stderr}`)));
    });
  }

  // Rewrites the described machine's file; the host merges it in at its next tick.
  setMachine(machine) {
    const file = path.join(this.dir, 'machine.json');
    fs.writeFileSync(file + '.new', JSON.stringify(machine));
    fs.renameSync(file + '.new', file);
  }

  named(name) {
    return this.events.filter((e) => e.event === name);
  }

  // Resolves with the events matching pred once there are count of them.
  waitFor(pred, count = 1, ms = 60000) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const found = this.events.filter(pred);
        if (found.length >= count) {
          clearTimeout(timer);
          resolve(found);
          return true;
        }
        return false;
      };
      const timer = setTimeout(() => reject(new Error('no such event; had ' +
                                                      JSON.stringify(this.events))), ms);
      if (!check()) this.waiters.push(check);
    });
  }

  // The host's open descriptors.
  descriptors() {
    return fs.readdirSync(`/proc/${this.child.pid}/fd`).length;
  }

  // Resolves once the host holds count descriptors or fewer; rejects with what it holds.
  async descriptorsBackTo(count, ms = 60000) {
    const until = Date.now() + ms;
    while (this.descriptors() > count) {
      if (Date.now() > until) {
        throw new Error(`the host holds ${this.descriptors()} descriptors, ${count} at start`);
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // A raw request, with the secret's header unless told otherwise. Answers {status, body}.
  request({ method = 'GET', path: p = '/', headers = {}, body, secret = true } = {}) {
    const h = { Host: `127.0.0.1:${this.port}`, ...headers };
    if (secret) h['X-Vardle-Secret'] = this.secret;
    if (body !== undefined && !h['Transfer-Encoding']) h['Content-Length'] = Buffer.byteLength(body);
    return new Promise((resolve, reject) => {
      const req = http.request({ host: '127.0.0.1', port: this.port, method, path: p, headers: h },
                               (res) => {
        let data = '';
        res.setEncoding('utf8');
        res.on('data', (c) => { data += c; });
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: data }));
      });
      req.on('error', reject);
      if (body !== undefined) req.write(body);
      req.end();
    });
  }

  // Stops the host as a user would (SIGTERM) and fails when it did not end cleanly: a
  // sanitizer's report, a leak or a crash on the way out.
  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const ended = new Promise((r) => this.child.once('exit', r));
      this.child.kill('SIGTERM');
      await ended;
    }
    fs.rmSync(this.dir, { recursive: true, force: true });
    if (this.child.exitCode !== 0) {
      throw new Error(`vardle-host ended with ${this.child.exitCode ?? this.child.signalCode}: ` +
                      this.stderr.split('\n').filter((l) => !l.startsWith('{')).join('\n'));
    }
  }
}

// Opens a connection and sends bytes (closing its sending side when end is set); resolves
// with what came back and whether the host closed the connection within ms.
export function exchange(port, bytes, { ms = 60000, end = false } = {}) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    let data = '';
    let done = false;
    const finish = (closed) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      socket.destroy();
      resolve({ data, closed });
    };
    const timer = setTimeout(() => finish(false), ms);
    socket.setEncoding('latin1');
    socket.on('connect', () => {
      if (bytes) socket.write(bytes);
      if (end) socket.end();
    });
    socket.on('data', (c) => { data += c; });
    socket.on('end', () => finish(true));
    socket.on('error', () => finish(true));
  });
}

// Opens a connection that stays open and resolves once it is connected.
export function holdOpen(port, bytes = '', { end = false } = {}) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('error', () => {});
    socket.on('connect', () => {
      if (bytes) socket.write(bytes);
      if (end) socket.end();
      resolve(socket);
    });
    // A connection the host never takes still counts as held.
    setTimeout(() => resolve(socket), 1000);
  });
}

export async function launchBrowser() {
  const args = [];
  // Chromium's sandbox refuses to run as root (CI runs as root).
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumProgram(), headless: true, args });
}

// Opens the printed address in a tab and waits until the page has built its views.
export async function openWidget(context, host) {
  const page = await context.newPage();
  await page.goto(host.url);
  await page.waitForSelector('.view');
  return page;
}
