// The widget as its users judge it, in a real browser on described machines: the right
// figures, words where there is no source, history, sorting, settings kept by the host, both
// themes' contrast and names, the keyboard, and one unit form.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { Host, laptopMemory, launchBrowser, openWidget, sourceDir } from './host.mjs';

const require = createRequire(import.meta.url);
let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const laptop = JSON.parse(fs.readFileSync(path.join(sourceDir, 'tests', 'browser', 'laptop.json'),
                                          'utf8'));

async function withPage(machine, fn, { config, colorScheme = 'dark' } = {}) {
  const host = await Host.start({ machine, config });
  const context = await browser.newContext({ colorScheme, viewport: { width: 940, height: 1400 } });
  try {
    const page = await openWidget(context, host);
    await fn(page, host, context);
  } finally {
    await context.close();
    await host.stop();
  }
}

const text = (page, field) => page.locator(`[data-field="${field}"]`).first().textContent();

test('on sixteen processors, fourteen busy and two idle, the headline reads 88%', async () => {
  // Tick counters since boot: the first sample's shares are 0% for processors 1 and 2 and 100%
  // for the rest.
  const processors = Array.from({ length: 16 }, (_, i) =>
    i < 2 ? { user: 0, system: 0, idle: 100000, nice: 0 }
          : { user: 80000, system: 20000, idle: 0, nice: 0 });
  await withPage({ ...laptopMemory, host: { ...laptopMemory.host, processors } }, async (page) => {
    // The counters then stand still, so the telling figure is the first refresh's.
    await page.waitForFunction(() =>
      document.querySelector('[data-field="processor-mean"]')?.textContent === '88%',
                               null, { polling: 'raf', timeout: 10000 });
    // Every processor has its labelled bar with its figure for the pointer and screen readers.
    const bars = await page.$$eval('.cpu-box', (boxes) => boxes.map((b) =>
      [b.querySelector('.cpu-label').textContent, b.querySelector('.cpu').getAttribute('aria-label')]));
    assert.equal(bars.length, 16);
    assert.deepEqual(bars[0][0], '1');
    assert.match(bars[15][1], /^Processor 16: \d+%$/);
  });
});

test('a volume with blocks kept for root shows used, free and share as df does', async () => {
  // df -h of these figures: Size 932G, Used 817G, Avail 69G, Use% 93% (used = total less every
  // free block; Use% = used / (used + avail), rounded up; sizes rounded up at 1024).
  const volumes = [
    { name: 'System Disk', path: '/', total: 1e12, free: 73456789012, free_all: 123456789012 },
    { name: 'Empty', path: '/media/empty', total: 8 * 1024 ** 3, free: 8 * 1024 ** 3 },
  ];
  await withPage({ ...laptopMemory, volumes }, async (page) => {
    await page.waitForFunction(() => document.querySelectorAll('[data-field="volume"]').length === 2);
    const rows = await page.$$eval('[data-field="volume"]', (items) => items.map((li) => {
      const f = (n) => li.querySelector(`[data-field="${n}"]`);
      return [f('volume-used').textContent, f('volume-free').textContent,
              f('volume-share').textContent, f('volume-reserved').hidden ? '' :
                f('volume-reserved').textContent];
    }));
    assert.deepEqual(rows, [['817 GB', '69 GB', '93%', '47 GB reserved for the system'],
                            ['0 B', '8.0 GB', '0%', '']]);
  });
});

test('a machine without battery or temperature sensors says so in words', async () => {
  await withPage(laptopMemory, async (page) => {
    await page.waitForFunction(() => !document.querySelector('[data-field="sensors-none"]')?.hidden);
    assert.equal(await text(page, 'sensors-none'), 'No temperature sensor');
    assert.equal(await text(page, 'battery-state'), 'No battery');
    // No figure of either is on screen: no zeros, no "??".
    const visible = await page.$$eval('#view-sensors .value, #view-sensors .probe-value, ' +
                                      '#view-battery .facts .value, #view-battery .big',
                                      (els) => els.filter((e) => e.offsetParent !== null).length);
    assert.equal(visible, 0);
  });
});

test('history grows with each refresh, survives a reload and loads nothing from outside',
     async () => {
  await withPage(laptop, async (page, host) => {
    const foreign = [];
    page.on('request', (r) => { if (!r.url().startsWith(host.origin)) foreign.push(r.url()); });
    const points = () => page.evaluate(() =>
      Number(document.querySelector('[data-field="processor-history"]').dataset.points));
    await page.waitForFunction(() =>
      Number(document.querySelector('[data-field="processor-history"]')?.dataset.points) >= 3,
                               null, { timeout: 15000 });
    const before = await points();
    // The small graph is drawn by the chart library the widget carries.
    assert.equal(await page.locator('[data-field="processor-history"] canvas').count(), 1);
    await page.reload();
    await page.waitForSelector('[data-field="processor-history"] canvas');
    assert.ok(await points() > before, `${await points()} points after the reload, ${before} before`);
    // A click opens the larger chart with axes and the values under the pointer.
    await page.click('[data-field="memory-history"]');
    await page.waitForSelector('#chart[open] .u-legend');
    assert.match(await page.textContent('#chart-title'), /Memory in use/);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#chart:not([open])', { state: 'attached' });
    assert.deepEqual(foreign, []);
  });
});

test('the busiest list sorted by memory arrives in the tool\'s order', async () => {
  await withPage(laptop, async (page, host) => {
    await page.waitForFunction(() => document.querySelectorAll('[data-field="process"]').length);
    await page.click('[data-field="process-sort-m"]');
    await page.waitForFunction(() =>
      document.querySelector('[data-field="processor-processes"]').dataset.sort === 'm');
    assert.equal(await page.getAttribute('[data-field="process-sort-m"]', 'aria-pressed'), 'true');
    const rows = await page.$$eval('[data-field="process"]', (all) =>
      all.map((r) => [r.querySelector('.pname').textContent,
                      r.querySelector('[data-field="process-figure"]').textContent]));
    // The described tool's "m" output, in its order, with the resident size by the size rule.
    assert.deepEqual(rows, [['web-browser', '404 MB'], ['text-editor', '200 MB']]);
    assert.ok(host.events.some((e) => e.event === 'spawn' && e.tool === 'ps' && e.sort === 'm'));
  });
});

test('settings saved in one host start are found by the next; a bad threshold is refused',
     async () => {
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'vardle-config-'));
  const file = path.join(config, 'vardle', 'settings.json');
  try {
    await withPage(laptop, async (page) => {
      await page.click('[data-field="settings-open"]');
      await page.fill('#setting-alerts-load', '3.5');
      await page.selectOption('#setting-unit', 'F');
      await page.uncheck('#panel-show-battery');
      // Above the battery, then above the network.
      await page.click('[data-field="panel-up-sensors"]');
      await page.click('[data-field="panel-up-sensors"]');
      await page.click('[data-field="settings-save"]');
      await page.waitForFunction(() =>
        document.querySelector('[data-field="settings-status"]').textContent === 'Saved.');
      assert.equal(await page.locator('#view-battery').isHidden(), true);
    }, { config });
    const saved = JSON.parse(fs.readFileSync(file, 'utf8'));
    assert.equal(saved.alerts.load, 3.5);
    assert.deepEqual(saved.panels, ['processor', 'memory', 'storage', 'sensors', 'network']);

    await withPage(laptop, async (page) => {
      await page.click('[data-field="settings-open"]');
      assert.equal(await page.inputValue('#setting-alerts-load'), '3.5');
      assert.equal(await page.inputValue('#setting-unit'), 'F');
      assert.equal(await page.locator('#view-battery').isHidden(), true);
      const order = await page.$$eval('#widget > .view:not([hidden])', (s) => s.map((e) => e.id));
      assert.deepEqual(order, ['view-processor', 'view-memory', 'view-storage', 'view-sensors',
                               'view-network', 'view-settings']);
      await page.waitForFunction(() =>
        /°F$/.test(document.querySelector('[data-field="sensors-a-short"]')?.textContent));

      const bytes = fs.readFileSync(file);
      await page.fill('#setting-alerts-load', '-5');
      await page.fill('#setting-interval', '30');
      await page.click('[data-field="settings-save"]');
      const error = page.locator('[data-field="error-alerts.load"]');
      await error.waitFor();
      assert.match(await error.textContent(), /0 to 1000/);
      assert.equal(await page.getAttribute('#setting-alerts-load', 'aria-invalid'), 'true');
      // Beside its field, and nothing of the set was kept: the file is as it was.
      const field = await page.locator('#setting-alerts-load').boundingBox();
      const box = await error.boundingBox();
      assert.ok(Math.abs(box.y - (field.y + field.height)) < 40, JSON.stringify([field, box]));
      assert.deepEqual(fs.readFileSync(file), bytes);
    }, { config });
  } finally {
    fs.rmSync(config, { recursive: true, force: true });
  }
});

test('both themes pass axe-core: contrast, names and labels', async () => {
  const axe = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  for (const colorScheme of ['dark', 'light']) {
    await withPage(laptop, async (page) => {
      await page.waitForFunction(() => document.querySelectorAll('[data-field="process"]').length);
      await page.click('[data-field="settings-open"]');
      await page.addScriptTag({ content: axe });
      const violations = await page.evaluate(async () => {
        const r = await window.axe.run(document, { runOnly: ['wcag2a', 'wcag2aa'] });
        return {
          failed: r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`),
          contrastChecked: r.passes.filter((p) => p.id === 'color-contrast')
            .reduce((n, p) => n + p.nodes.length, 0),
        };
      });
      assert.deepEqual(violations.failed, [], colorScheme);
      // Not a vacuous pass: axe measured the texts.
      assert.ok(violations.contrastChecked > 50, String(violations.contrastChecked));
      // The page follows the system's preference.
      const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      assert.equal(background, colorScheme === 'dark' ? 'rgb(20, 24, 31)' : 'rgb(231, 235, 240)');
    }, { colorScheme });
  }
});

test('the keyboard reaches every control', async () => {
  await withPage(laptop, async (page) => {
    await page.waitForFunction(() => document.querySelectorAll('[data-field="process"]').length);
    await page.focus('[data-field="settings-open"]');
    await page.keyboard.press('Enter');  // the settings open from the keyboard too
    const controls = await page.$$eval('button, input, select, summary, a[href]', (all) =>
      all.filter((e) => e.offsetParent !== null && !e.disabled).map((e) => e.outerHTML.slice(0, 80)));
    await page.evaluate(() => document.activeElement.blur());
    const reached = new Set();
    for (let i = 0; i < controls.length + 5; i++) {
      await page.keyboard.press('Tab');
      reached.add(await page.evaluate(() => document.activeElement.outerHTML.slice(0, 80)));
    }
    assert.deepEqual(controls.filter((c) => !reached.has(c)), []);
  });
});

test('every size and rate on every panel has one form', async () => {
  await withPage(laptop, async (page) => {
    await page.waitForFunction(() => document.querySelectorAll('[data-field="interface"]').length &&
                               document.querySelectorAll('[data-field="volume"]').length &&
                               document.querySelector('[data-field="memory-free"]').textContent);
    const sizes = await page.$$eval(
      '[data-field^="memory-"]:not([data-field$="available"]):not([data-field*="bar"]):not(.spark),' +
      '[data-field="volume-used"], [data-field="volume-free"], [data-field$="-traffic"]',
      (els) => els.map((e) => e.textContent));
    const rates = await page.$$eval('[data-field$="-speed"]', (els) => els.map((e) => e.textContent));
    assert.ok(sizes.length >= 10 && rates.length >= 4, JSON.stringify([sizes, rates]));
    for (const s of sizes) assert.match(s, /^\d+(\.\d)? (B|KB|MB|GB|TB|PB)$/);
    for (const r of rates) assert.match(r, /^(< 1|\d+(\.\d)?) (K|M|G|T)\/s$/);
    // The core's 1025 ("some, under a kilobyte a second") reads as such.
    assert.equal(await page.evaluate(() => Vardle.rate(1025)), '< 1 K/s');
  });
});
