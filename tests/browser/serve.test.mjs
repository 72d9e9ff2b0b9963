// The reference page in a real browser, served by vardle-host on a described machine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { Host, laptopMemory, launchBrowser, openWidget } from './host.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function withHost(options, fn) {
  const host = await Host.start(options);
  const context = await browser.newContext();
  try {
    await fn(host, context);
  } finally {
    await context.close();
    await host.stop();
  }
}

const text = (page, field) => page.locator(`[data-field="${field}"]`).first().textContent();

test('the memory view shows the values the memory panel gives', async () => {
  await withHost({}, async (host, context) => {
    const page = await openWidget(context, host);
    await page.waitForFunction(() => document.querySelector('[data-field="memory-free"]')
                                        ?.textContent !== '');
    const shown = {};
    for (const f of ['free', 'active', 'inactive', 'wired', 'swap', 'available'])
      shown[f] = await text(page, 'memory-' + f);
    // The first refresh measures swap: swapfile0 and swapfile1, not sleepimage. The amounts
    // come as numbers and read by the page's one size rule.
    assert.deepEqual(shown, { free: '1.5 GB', active: '1000 MB', inactive: '500 MB',
                              wired: '500 MB', swap: '192 MB', available: '57%' });
    assert.deepEqual(await page.evaluate(() => vardleCore.getMemoryAmounts()),
                     [1500, 1000, 500, 500, 192]);
    const bar = await page.$$eval('[data-field^="memory-bar-"]', (segs) =>
      Object.fromEntries(segs.map((s) => [s.dataset.field.slice(11),
                                          [s.dataset.start, s.dataset.length]])));
    assert.deepEqual(bar, { active: ['0px', '21px'], wired: ['23px', '10px'],
                            inactive: ['33px', '10px'] });
    // What the page shows is what the core answers to the same call.
    const direct = await page.evaluate(() => vardleCore.updateMemory_(false));
    assert.deepEqual(direct, ['1.46G', '0.98G', '500M', '500M', '192M', '21px', '10px', '23px',
                              '10px', '33px', '57%']);
  });
});

// Many processors, each with its own counters, and a process list whose names hold quotes and
// backslashes: one from the command line, one from the application registry.
const manyProcessors = {
  ...laptopMemory,
  host: {
    ...laptopMemory.host,
    processors: Array.from({ length: 64 }, (_, i) => ({ user: 1000 + 37 * i, system: 500 + 11 * i,
                                                        idle: 9000 - 40 * i, nice: i % 3 })),
    load: 3.25,
  },
  kernel: { cpu_current_freq: 2400000000, cpufrequency_max: 2400000000, boottime: 1799900000 },
  processes: {
    pid: 4242, delay: 0.2,
    output: '  %CPU   PID   RSS COMMAND\n 12.5   301 10240 /Applications/Player\n' +
            '  3.0   555  2048 /usr/bin/we"ird\\na\'me --flag\n',
    applications: { 301: 'Say "hi" \\ there' },
  },
};

const hasOperation = (page, name) => page.evaluate((n) => typeof vardleCore[n] === 'function',
                                                   name);

test('the processor view shows the values the processor panel gives', async (t) => {
  await withHost({ machine: manyProcessors }, async (host, context) => {
    const page = await openWidget(context, host);
    if (!(await hasOperation(page, 'getProcessorCount'))) {
      // The page leaves out a view whose panel the core lacks.
      assert.equal(await page.locator('#view-processor').count(), 0);
      t.skip('this core has no processor panel');
      return;
    }
    await page.waitForFunction(() =>
      document.querySelector('[data-field="processor-mean"]')?.textContent !== '');
    // The described machine's counters stand still: once the last samples all saw no tick
    // elapse, a sample the test takes equals the one the page shows at its next refresh.
    const shown = async () => [await text(page, 'processor-unit-a'),
                               await text(page, 'processor-user'),
                               await text(page, 'processor-system'),
                               await page.getAttribute('[data-field="processor-image-a"]', 'src'),
                               await text(page, 'processor-load'),
                               await text(page, 'processor-clock')];
    let r, seen;
    for (let attempt = 0; attempt < 6; attempt++) {
      r = await page.evaluate(() => vardleCore.updateProcessor_(0));
      await page.waitForTimeout(1100);
      seen = await shown();
      if (JSON.stringify(seen) === JSON.stringify([r[1], r[3], r[4], r[5], r[7], r[10]])) break;
    }
    assert.deepEqual(seen, [r[1], r[3], r[4], r[5], r[7], r[10]]);
    // The uptime in days, hours and minutes, from the seconds the core counts.
    const up = await page.evaluate(() => vardleCore.getUptimeSeconds());
    assert.ok(up >= 100000, String(up));
    const m = Math.floor(up / 60);
    const two = (n) => String(n).padStart(2, '0');
    assert.equal(await text(page, 'processor-uptime'),
                 `${Math.floor(m / 1440)} d ${two(Math.floor(m / 60) % 24)}:${two(m % 60)}`);
    if (await hasOperation(page, 'getAllProcessorsUsage')) {
      // Every processor has its bar, not only the two units.
      await page.waitForFunction(() => document.querySelectorAll('[data-field="cpu"]').length === 64);
    }
  });
});

test('the process list arrives through takeProcessesList with its names intact', async (t) => {
  await withHost({ machine: manyProcessors }, async (host, context) => {
    const page = await openWidget(context, host);
    if (!(await hasOperation(page, 'askForProcessesListWithSort_'))) {
      t.skip('this core has no process list');
      return;
    }
    const list = await page.evaluate(() => new Promise((resolve) => {
      const shown = window.takeProcessesList;
      window.takeProcessesList = (l) => { shown(l); resolve(l); };
      vardleCore.askForProcessesListWithSort_('r');
    }));
    assert.deepEqual(list.map((e) => e[0]), ['Say "hi" \\ there', 'we"ird\\na\'me']);
    assert.deepEqual(list[0].slice(1), [12.5, 301, 10240]);
    // Shown as text, not as markup, with the page's next second.
    await page.waitForFunction(() => document.querySelectorAll('[data-field="process-name"]').length === 2);
    assert.deepEqual(await page.locator('[data-field="process-name"]').allTextContents(),
                     ['Say "hi" \\ there', 'we"ird\\na\'me']);
    // What is known of a listed pid is asked for once, not again with each list.
    const asked = {};
    page.on('request', (r) => {
      const name = r.url().endsWith('/_vardle/call') && JSON.parse(r.postData() || '{}').name;
      if (name === 'getProcessCommand_' || name === 'pathToAppIconForPID_') {
        asked[name] = (asked[name] || 0) + 1;
      }
    });
    for (let i = 0; i < 2; i++) {
      await page.evaluate(() => new Promise((resolve) => {
        const shown = window.takeProcessesList;
        window.takeProcessesList = (l) => { window.takeProcessesList = shown; shown(l); resolve(); };
        vardleCore.askForProcessesListWithSort_('r');
      }));
    }
    assert.deepEqual(asked, {});
    assert.equal(await page.getAttribute('[data-field="process"] button', 'aria-label'),
                 'Bring Say "hi" \\ there forward');
  });
});

test('a call returns after the evaluation finishInit makes has run in the page', async () => {
  await withHost({}, async (host, context) => {
    const page = await openWidget(context, host);
    const seen = await page.evaluate(() => {
      window.blaBlaHOAsidj = undefined;
      const result = vardleCore.finishInit();
      const kind = typeof blaBlaHOAsidj;
      // The function it defines evaluates in the page's global scope.
      blaBlaHOAsidj('window.definedThroughIt = 42;');
      return { result: result === undefined, kind, global: window.definedThroughIt };
    });
    assert.deepEqual(seen, { result: true, kind: 'function', global: 42 });
  });
});

test('a call the page makes from inside an evaluation runs at once', async () => {
  await withHost({}, async (host, context) => {
    const page = await openWidget(context, host);
    const seen = await page.evaluate(() => {
      // A setter on the name finishInit defines calls back into the core while the core
      // waits for that evaluation, as a page's own code may.
      let inner;
      let defined;
      Object.defineProperty(window, 'blaBlaHOAsidj', {
        configurable: true,
        get() { return defined; },
        set(fn) { inner = vardleCore.formatNumber_(1234567); defined = fn; },
      });
      let threw = null;
      try {
        vardleCore.finishInit();
      } catch (error) {
        threw = String(error);
      }
      return { inner, threw, kind: typeof blaBlaHOAsidj, direct: vardleCore.formatNumber_(1234567) };
    });
    assert.equal(seen.threw, null);
    assert.equal(seen.kind, 'function');
    assert.deepEqual(seen.inner, seen.direct);
    assert.equal(host.named('evaluate-timeout').length, 0);
  });
});

test('an unknown operation throws in the page as a missing method would', async () => {
  await withHost({}, async (host, context) => {
    const page = await openWidget(context, host);
    const outcome = await page.evaluate(() => ({
      absent: typeof vardleCore.noSuchOperation,
      fields: Object.keys(vardleCore).includes('processorCount'),
    }));
    assert.deepEqual(outcome, { absent: 'undefined', fields: false });
  });
});

test('two tabs have two cores, and a closed or reloaded tab has its core destroyed', async () => {
  await withHost({}, async (host, context) => {
    const first = await openWidget(context, host);
    const second = await openWidget(context, host);
    const created = await host.waitFor((e) => e.event === 'core-created', 2);
    assert.notEqual(created[0].page, created[1].page);
    assert.equal(host.named('core-released').length, 0);
    // Both are live: each answers its own calls.
    for (const page of [first, second])
      assert.equal((await page.evaluate(() => vardleCore.updateMemory_(false)))[0], '1.46G');

    await second.close();
    const [released] = await host.waitFor((e) => e.event === 'core-released');
    assert.equal(released.page, created[1].page);
    assert.equal((await first.evaluate(() => vardleCore.updateMemory_(false)))[0], '1.46G');

    await first.reload();
    await first.waitForSelector('.view');
    const gone = await host.waitFor((e) => e.event === 'core-released', 2);
    assert.equal(gone[1].page, created[0].page);
    const now = await host.waitFor((e) => e.event === 'core-created', 3);
    assert.ok(![created[0].page, created[1].page].includes(now[2].page));
  });
});

test('the secret in the address is kept by the page, never as a cookie, and leaves the address bar',
     async () => {
  await withHost({}, async (host, context) => {
    const page = await openWidget(context, host);
    assert.equal(page.url(), host.origin + '/');
    assert.deepEqual(await context.cookies(), []);
    assert.equal(await page.evaluate(() => document.cookie), '');
    // Kept in the origin's own storage, so a reload still reaches the core.
    assert.equal(await page.evaluate(() => sessionStorage.getItem('vardle-secret')), host.secret);
    await page.reload();
    await page.waitForSelector('.view');
    assert.equal((await page.evaluate(() => vardleCore.updateMemory_(false)))[0], '1.46G');
  });
});

test('requests are refused without the secret, under a wrong Host or from a foreign Origin',
     async () => {
  await withHost({}, async (host) => {
    const own = { Origin: host.origin, 'Content-Type': 'application/json' };
    const cases = [
      ['no secret, a call', { method: 'POST', path: '/_vardle/open', headers: own, body: '{}',
                              secret: false }, 403],
      ['a wrong secret', { method: 'POST', path: '/_vardle/open', body: '{}',
                           headers: { ...own, 'X-Vardle-Secret': '0'.repeat(64) }, secret: false },
       403],
      ['the secret in the query', { method: 'POST', path: '/_vardle/open?secret=' + host.secret,
                                    headers: own, body: '{}', secret: false }, 403],
      ['the secret as a cookie', { method: 'POST', path: '/_vardle/open', body: '{}',
                                   headers: { ...own, Cookie: `vardle-${host.port}=${host.secret}` },
                                   secret: false }, 403],
      ['a socket without the secret', { path: '/_vardle/socket?page=x', secret: false,
        headers: { Origin: host.origin, Connection: 'Upgrade', Upgrade: 'websocket',
                   'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==',
                   'Sec-WebSocket-Protocol': 'vardle' } }, 403],
      ['a wrong Host', { headers: { Host: `attacker.example:${host.port}` } }, 403],
      ['a wrong port in Host', { headers: { Host: `127.0.0.1:${host.port + 1}` } }, 403],
      ['a foreign Origin', { method: 'POST', path: '/_vardle/open', body: '{}',
                             headers: { ...own, Origin: 'http://127.0.0.1:1' } }, 403],
      ['no Origin on a call', { method: 'POST', path: '/_vardle/open', body: '{}',
                                headers: { 'Content-Type': 'application/json' } }, 403],
    ];
    for (const [what, request, status] of cases) {
      const answer = await host.request(request);
      assert.equal(answer.status, status, what);
      assert.doesNotMatch(answer.body, /vardleCore|page/, what);
    }
    assert.equal(host.named('core-created').length, 0);
    // The same open with everything right does make a core.
    const ok = await host.request({ method: 'POST', path: '/_vardle/open', headers: own,
                                    body: '{}' });
    assert.equal(ok.status, 200);
    // The host's event lines may come after its answer.
    assert.equal((await host.waitFor((e) => e.event === 'core-created')).length, 1);
  });
});

test('an oversized body is refused before anything runs', async () => {
  await withHost({}, async (host) => {
    const own = { Origin: host.origin, 'Content-Type': 'application/json' };
    const opened = JSON.parse((await host.request({ method: 'POST', path: '/_vardle/open',
                                                    headers: own, body: '{}' })).body);
    // The load's event lines may come after the answer: count from the end of the load.
    await host.waitFor((e) => e.event === 'core-created');
    const before = host.events.length;
    const big = JSON.stringify({ page: opened.page, object: 'vardleCore', name: 'updateMemory_',
                                 args: ['x'.repeat(1 << 20)] });  // just over the limit
    const answer = await host.request({ method: 'POST', path: '/_vardle/call', headers: own,
                                        body: big });
    assert.equal(answer.status, 413);
    assert.equal(host.events.length, before);
    // The host goes on serving.
    const small = await host.request({ method: 'POST', path: '/_vardle/call', headers: own,
      body: JSON.stringify({ page: opened.page, object: 'vardleCore', name: 'updateMemory_',
                             args: [false] }) });
    assert.equal(JSON.parse(small.body).result[0], '1.46G');
  });
});

test('nothing is served from outside the widget folder', async () => {
  await withHost({}, async (host) => {
    fs.writeFileSync(path.join(host.dir, 'outside.txt'), 'private');
    fs.symlinkSync(path.join(host.dir, 'outside.txt'), path.join(host.widgetDir, 'link.txt'));
    fs.symlinkSync(host.dir, path.join(host.widgetDir, 'linkdir'));
    // An encoded slash in a dot segment, or a NUL, is refused by the HTTP layer itself (400).
    const paths = [['/../outside.txt', 404], ['/%2e%2e/outside.txt', 404],
                   ['/Images/..%2f..%2foutside.txt', 400], ['/link.txt', 404],
                   ['/linkdir/outside.txt', 404], ['/%00index.html', 400],
                   ['/no-such-file', 404]];
    for (const [p, status] of paths) {
      const answer = await host.request({ path: p });
      assert.equal(answer.status, status, p);
      assert.doesNotMatch(answer.body, /private/, p);
    }
    assert.equal((await host.request({ path: '/index.html' })).status, 200);
  });
});

test('another page open in the same browser can neither call the core nor read it, nor ever see the secret',
     async () => {
  await withHost({}, async (host, context) => {
    const widget = await openWidget(context, host);  // the browser now holds the secret
    const created = host.named('core-created').length;
    // Everything another server on 127.0.0.1 receives from the same browser.
    const received = [];
    const foreign = http.createServer((req, res) => {
      received.push(req.method + ' ' + req.url + '\n' + JSON.stringify(req.rawHeaders));
      req.resume();
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!doctype html><title>other</title>');
    });
    await new Promise((r) => foreign.listen(0, '127.0.0.1', r));
    try {
      const other = await context.newPage();
      const otherOrigin = `http://127.0.0.1:${foreign.address().port}`;
      await other.goto(otherOrigin + '/');
      const outcome = await other.evaluate(async ([target, own]) => {
        const tries = {};
        const attempt = async (name, fn) => {
          try { tries[name] = await fn(); } catch (e) { tries[name] = 'failed'; }
        };
        const post = (p, body) => fetch(target + p, {
          method: 'POST', credentials: 'include', body: JSON.stringify(body),
          headers: { 'Content-Type': 'text/plain' } }).then((r) => r.text());
        await attempt('open', () => post('/_vardle/open', {}));
        await attempt('page', () => fetch(target + '/', { credentials: 'include' })
          .then((r) => r.text()));
        await attempt('blind', () => fetch(target + '/_vardle/open', {
          method: 'POST', mode: 'no-cors', credentials: 'include', body: '{}' })
          .then((r) => r.type));
        await attempt('socket', () => new Promise((resolve) => {
          const ws = new WebSocket(target.replace('http', 'ws') + '/_vardle/socket?page=x');
          ws.onopen = () => resolve('open');
          ws.onerror = () => resolve('failed');
        }));
        // What this origin holds, and what it sends to its own server.
        tries.cookie = document.cookie;
        tries.storage = JSON.stringify({ ...sessionStorage }) + JSON.stringify({ ...localStorage });
        // A cookie for every port of 127.0.0.1 is no way to lock the widget out.
        document.cookie = `vardle-${new URL(target).port}=${'0'.repeat(64)}; path=/`;
        await fetch(own + '/probe', { credentials: 'include' });
        return tries;
      }, [host.origin, otherOrigin]);
      assert.equal(outcome.open, 'failed');
      assert.equal(outcome.page, 'failed');
      assert.equal(outcome.socket, 'failed');
      assert.equal(host.named('core-created').length, created);
      for (const seen of [outcome.cookie, outcome.storage, ...received])
        assert.ok(!seen.includes(host.secret), 'the secret reached another origin: ' + seen);
      assert.ok(received.length >= 2);
      // The widget goes on, reloaded too.
      await widget.reload();
      await widget.waitForSelector('.view');
      assert.equal((await widget.evaluate(() => vardleCore.updateMemory_(false)))[0], '1.46G');
    } finally {
      foreign.close();
    }
  });
});
