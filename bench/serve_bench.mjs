// The page's side: a call through `vardle-host serve` from headless Chromium beside a bare
// loopback server answering the same request with the same bytes, from the same browser; and
// what the host costs while the reference page polls every panel on the real machine (its
// resident size, and its processor time with the process-status tools' included).
//
//   node bench/serve_bench.mjs [SECONDS]   prints one JSON object
//
// Uses tests/browser's playwright-core and Debian's chromium, as the browser tests do.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser, sourceDir } from '../tests/browser/host.mjs';

const CALLS = 2000;
const ROUNDS = 5;
const pollSeconds = Number(process.argv[2] || 20);
const hostProgram = process.env.VARDLE_HOST || path.join(sourceDir, 'build', 'default', 'vardle-host');

// The real machine's host serving the reference widget from a fresh home.
async function startHost() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vardle-bench-'));
  const home = path.join(dir, 'home');
  const widget = path.join(home, 'Library', 'Widgets', 'vardle2.wdgt');
  fs.mkdirSync(home, { recursive: true });
  fs.cpSync(path.join(sourceDir, 'widget'), widget, { recursive: true });
  const child = spawn(hostProgram, ['serve', '--port', '0', '--home', home, '--widget', widget],
                      { stdio: ['ignore', 'pipe', 'ignore'],
                        env: { ...process.env,
                               DBUS_SYSTEM_BUS_ADDRESS: 'unix:path=/nonexistent/vardle-bench' } });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (t) => { out += t; if (out.includes('\n')) resolve(out.split('\n')[0]); });
    child.on('exit', (code) => reject(new Error(`vardle-host ended (${code})`)));
  });
  return { child, dir, url };
}

// The host's figures from /proc: resident bytes, and processor seconds of it and of the
// children it has reaped (the tools).
function hostFigures(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const rss = Number(/VmRSS:\s+(\d+)/.exec(status)[1]) * 1024;
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const ticks = Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]);
  return { rss, seconds: ticks / 100 };  // USER_HZ is 100 on Linux
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const host = await startHost();
const browser = await launchBrowser();
try {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(host.url);
  await page.waitForSelector('.view');

  // The bare server answers every POST with the bytes the host answered for the same call.
  let reply = '{}';
  const bare = http.createServer((req, res) => {
    if (req.method !== 'POST') {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!doctype html><title>bare</title>');
      return;
    }
    req.resume();
    req.on('end', () => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(reply);
    });
  });
  await new Promise((r) => bare.listen(0, '127.0.0.1', r));
  reply = JSON.stringify({ result: await page.evaluate(() => vardleCore.updateMemory_(false)) });
  const barePage = await context.newPage();
  await barePage.goto(`http://127.0.0.1:${bare.address().port}/`);

  const ours = [], floor = [];
  for (let r = 0; r < ROUNDS; ++r) {
    ours.push(await page.evaluate((n) => {
      for (let i = 0; i < 50; ++i) vardleCore.updateMemory_(false);
      const t0 = performance.now();
      for (let i = 0; i < n; ++i) vardleCore.updateMemory_(false);
      return (performance.now() - t0) * 1e6 / n;
    }, CALLS));
    floor.push(await barePage.evaluate((n) => {
      const once = () => {
        const x = new XMLHttpRequest();
        x.open('POST', '/_vardle/call', false);
        x.setRequestHeader('Content-Type', 'application/json');
        x.send(JSON.stringify({ page: 1, object: 'vardleCore', name: 'updateMemory_',
                                args: [false] }));
        return JSON.parse(x.responseText);
      };
      for (let i = 0; i < 50; ++i) once();
      const t0 = performance.now();
      for (let i = 0; i < n; ++i) once();
      return (performance.now() - t0) * 1e6 / n;
    }, CALLS));
  }
  await barePage.close();
  bare.close();

  // The reference page alone, polling on its own timers.
  await new Promise((r) => setTimeout(r, 3000));
  const before = hostFigures(host.child.pid);
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, pollSeconds * 1000));
  const after = hostFigures(host.child.pid);
  const elapsed = (Date.now() - t0) / 1000;
  console.log(JSON.stringify({
    serve_call: median(ours),
    bare_call: median(floor),
    polling_core_share: (after.seconds - before.seconds) / elapsed,
    polling_seconds: elapsed,
    resident_start: before.rss,
    resident_end: after.rss,
  }));
} finally {
  await browser.close();
  host.child.kill('SIGTERM');
  await new Promise((r) => host.child.once('exit', r));
  fs.rmSync(host.dir, { recursive: true, force: true });
}
