// Starts vardle-host serve on a described machine with a fresh home, and a headless Chromium.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import http from 'node:http';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '..', '..');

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

// A laptop's memory in pages of 4 KiB: free 1500 MB, active 1000, inactive 500, wired 500.
export const laptopMemory = {
  host: { vm: { free: 384000, active: 256000, inactive: 128000, wired: 128000 } },
  swap: { files: { swapfile0: 64 * 1048576, swapfile1: 128 * 1048576, sleepimage: 4096 } },
};

export class Host {
  // machine: the described machine's document; widget: a folder to serve in place of the
  // installed reference widget.
  static async start({ machine = laptopMemory, widget } = {}) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vardle-browser-'));
    const home = path.join(dir, 'home');
    const widgetDir = widget || path.join(home, 'Library', 'Widgets', 'vardle2.wdgt');
    if (!widget) fs.cpSync(path.join(sourceDir, 'widget'), widgetDir, { recursive: true });
    fs.mkdirSync(home, { recursive: true });
    const machineFile = path.join(dir, 'machine.json');
    fs.writeFileSync(machineFile, JSON.stringify(machine));
    const child = spawn(hostProgram(), ['serve', '--port', '0', '--machine', machineFile,
                                        '--home', home, '--widget', widgetDir],
                        { stdio: ['ignore', 'pipe', 'pipe'] });
    const host = new Host(child, dir, home, widgetDir);
    host.url = await host.#firstLine();
    const u = new URL(host.url);
    host.port = Number(u.port);
    host.origin = u.origin;
    host.secret = u.searchParams.get('secret');
    host.cookie = `vardle-${host.port}=${host.secret}`;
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
  waitFor(pred, count = 1, ms = 10000) {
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

  // A raw request, with the secret's cookie unless told otherwise. Answers {status, body}.
  request({ method = 'GET', path: p = '/', headers = {}, body, cookie = true } = {}) {
    const h = { Host: `127.0.0.1:${this.port}`, ...headers };
    if (cookie) h.Cookie = this.cookie;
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
