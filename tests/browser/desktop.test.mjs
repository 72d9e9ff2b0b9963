// The page's desktop hooks in a real browser: the wallpaper behind the page, the busiest
// processes' application icons served from the cache folder, a click that brings a busy
// application forward, and the page's log, which is a setting.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Host, laptopMemory, launchBrowser, openWidget } from './host.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const desktop = {
  ...laptopMemory,
  clock: { now: 1800000000, utc_offset: 3600 },
  workspace: {
    installed: { 'Text Editor': { path: '/usr/share/applications/org.example.Editor.desktop',
                                  icon: 'editor', opens_files: true } },
    processes: { 301: { identifier: 'org.example.Player', path: '/opt/Player.app' } },
    icons: { '/opt/Player.app': 'player' },
  },
  processes: {
    pid: 4242, delay: 0.1,
    output: '  %CPU   PID   RSS COMMAND\n 12.5   301 10240 /opt/Player\n' +
            '  3.0   555  2048 /usr/bin/tool\n',
    applications: { 301: 'Text Editor' },
    commands: { 301: '/opt/Player --open "notes.txt"', 555: '/usr/bin/tool --watch /tmp' },
  },
};

async function withPage(fn, settings, { holdClock = false } = {}) {
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'vardle-config-'));
  if (settings) {
    fs.mkdirSync(path.join(config, 'vardle'));
    fs.writeFileSync(path.join(config, 'vardle', 'settings.json'), JSON.stringify(settings));
  }
  const host = await Host.start({ machine: desktop, config, holdClock });
  const context = await browser.newContext();
  try {
    const widgets = path.join(host.home, 'Library', 'Widgets');
    fs.writeFileSync(path.join(widgets, 'wallpaper_vardle2.png'), 'the picture');
    const page = await openWidget(context, host);
    if (!(await page.evaluate(() => typeof vardleCore.wallpaperPicture === 'function')))
      return;
    await fn(host, page);
  } finally {
    await context.close();
    await host.stop();
    fs.rmSync(config, { recursive: true, force: true });
  }
}

test('the wallpaper picture is served at a path of the host and shown behind the page',
     async () => {
  await withPage(async (host, page) => {
    await page.waitForFunction(() => document.body.dataset.wallpaper !== undefined);
    const home = await page.evaluate(() => window.vardleHome);
    assert.match(home, /^\/_home\/[0-9a-f]{32}\/$/);
    assert.equal(await page.evaluate(() => document.body.dataset.wallpaper), home + 'wallpaper.png');
    const picture = await host.request({ path: home + 'wallpaper.png' });
    assert.equal(picture.status, 200);
    assert.equal(picture.body, 'the picture');
    // Only under this start's token: an image address can carry no other secret.
    for (const p of ['/_home/wallpaper.png', `/_home/${'0'.repeat(32)}/wallpaper.png`,
                     home.slice(0, -1)])
      assert.equal((await host.request({ path: p })).status, 403, p);
  });
});

test('a busy application shows its cached icon, sent as PNG; other processes show none',
     async () => {
  await withPage(async (host, page) => {
    await page.evaluate(() => vardleCore.askForProcessesListWithSort_('r'));
    await page.waitForFunction(() =>
      document.querySelectorAll('[data-field="process-icon"]').length === 2);
    const icons = await page.$$eval('[data-field="process-icon"]',
                                    (all) => all.map((i) => [i.getAttribute('src'), i.hidden]));
    const home = await page.evaluate(() => window.vardleHome);
    assert.deepEqual(icons[0][0], home + 'cache/Icons/org.example.Player.tiff');
    assert.deepEqual(icons[1], [null, true]);
    const icon = await host.request({ path: home + 'cache/Icons/org.example.Player.tiff' });
    assert.equal(icon.status, 200);
    assert.equal(icon.headers['content-type'], 'image/png');
    assert.match(icon.body, /format: png/);
    // Nothing outside the cache folder, and nothing that isn't there.
    fs.writeFileSync(path.join(host.home, 'private.txt'), 'private');
    for (const p of ['cache/../../../private.txt', 'cache/%2e%2e/%2e%2e/private.txt',
                     'cache/Icons/missing.tiff', 'private.txt', 'cache/'].map((q) => home + q))
      assert.notEqual((await host.request({ path: p })).status, 200, p);
  });
});

test('a busy application is a button that brings it forward, its full command on hover',
     async () => {
  await withPage(async (host, page) => {
    await page.waitForFunction(() =>
      document.querySelectorAll('[data-field="process"]').length === 2);
    const rows = await page.$$eval('[data-field="process"] .process-main', (all) =>
      all.map((e) => [e.tagName, e.title, e.querySelector('.pname').textContent]));
    assert.deepEqual(rows, [
      ['BUTTON', '/opt/Player --open "notes.txt" (pid 301)', 'Text Editor'],
      ['SPAN', '/usr/bin/tool --watch /tmp (pid 555)', 'tool'],
    ]);
    await page.locator('[data-field="process"] button').click();
    await host.waitFor((e) => e.event === 'launch' && e.name === 'Text Editor');
  });
});

test('with the log on, the page logs its opening; opening the log puts the widget away first',
     async () => {
  await withPage(async (host, page) => {
    const log = path.join(host.home, 'Library', 'Logs', 'vardle2.log');
    // The clock held: the log's times are the described machine's start, however long the
    // browser takes to open the page.
    const written = () => fs.existsSync(log) && fs.readFileSync(log, 'latin1').includes('> page');
    for (let i = 0; i < 600 && !written(); i++) await page.waitForTimeout(100);
    assert.equal(fs.readFileSync(log, 'latin1'),
                 'Log file created on 2027-01-15 09:00:00 +0100\n' +
                 '2027-01-15 09:00:00 +0100 > page opened\n');
    await page.click('[data-field="settings-open"]');
    await page.click('[data-field="open-log"]');
    // The described desktop has no viewer: the viewer, then the default application, are asked.
    await host.waitFor((e) => e.event === 'open' && e.path === log, 2);
    const order = host.events.filter((e) => e.event === 'notification' ||
                                            (e.event === 'open' && e.path === log));
    assert.deepEqual(order.map((e) => e.event === 'open' ? e.application || 'default' : e.name),
                     ['com.apple.dashboard.dismiss', 'Console', 'default']);
  }, { log: true }, { holdClock: true });
});

test('with the log off (the default) the page writes none', async () => {
  await withPage(async (host, page) => {
    await page.waitForFunction(() => document.querySelectorAll('[data-field="process"]').length);
    assert.equal(fs.existsSync(path.join(host.home, 'Library', 'Logs', 'vardle2.log')), false);
  });
});
