// The storage view in a real browser, served by vardle-host on a described machine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Host, laptopMemory, launchBrowser, openWidget } from './host.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const GiB = 1024 ** 3;
const desk = (volumes) => ({
  ...laptopMemory,
  volumes,
  disk_images: { images: [['/Volumes/Installer']] },
});
const first = [
  { name: 'System Disk', path: '/', total: 100 * GiB, free: 25 * GiB },
  { name: 'Installer', path: '/Volumes/Installer', total: 4 * GiB, free: 0 },
  { name: '<b>Stick</b> & "friends"', path: '/media/me/stick', total: 8 * GiB, free: 8 * GiB,
    icon: 'drive-removable-media' },
];

const shown = (page) => page.$$eval('[data-field="volume"]', (items) => items.map((li) => {
  const f = (name) => li.querySelector(`[data-field="${name}"]`);
  return [f('volume-name').textContent, f('volume-used').textContent,
          f('volume-free').textContent, f('volume-share').textContent,
          f('volume-reserved').textContent, f('volume-bar').dataset.share,
          f('volume-icon').getAttribute('src')];
}));

test('the storage view shows what the storage panel gives, icons included', async (t) => {
  const host = await Host.start({ machine: desk(first) });
  const context = await browser.newContext();
  try {
    const page = await openWidget(context, host);
    if (!(await page.evaluate(() => typeof vardleCore.updateStorage === 'function'))) {
      t.skip('this core has no storage panel');
      return;
    }
    await page.waitForFunction(() => document.querySelectorAll('[data-field="volume"]').length);
    const direct = await page.evaluate(() => vardleCore.updateStorage());
    assert.deepEqual(direct, [
      ['System Disk', 25 * GiB, 100 * GiB, '25.0G', '75.0G', '40'],
      ['<b>Stick</b> & "friends"', 8 * GiB, 8 * GiB, '8.00G', '0B', '0'],
    ]);
    const rows = await shown(page);
    // Used, free and the used share as df gives them; no blocks kept for root here.
    assert.deepEqual(rows.map((r) => r.slice(0, 6)), [
      ['System Disk', '75 GB', '25 GB', '75%', '', '75'],
      ['<b>Stick</b> & "friends"', '0 B', '8.0 GB', '0%', '', '0'],
    ]);
    // A name is text, never markup.
    assert.equal(await page.locator('.volume-name b').count(), 0);
    // The icons come from the core's cache folder, served as PNG. The described machine's
    // images are stand-ins no browser draws, so the view leaves them out.
    const home = await page.evaluate(() => window.vardleHome);
    assert.equal(rows[0][6], home + 'cache/Icons/Disks/System%20Disk.tiff');
    const icon = await host.request({ path: rows[0][6] });
    assert.equal(icon.status, 200, icon.body);
    assert.equal(icon.headers['content-type'], 'image/png');
    assert.match(icon.body, /icon: drive-harddisk/);
    assert.match(icon.body, /size: 32x32/);
    // A name with a slash in it ("</b>") has no icon file: the core answers "?".
    assert.equal(rows[1][6], null);
    assert.equal(await page.locator('[data-field="volume-icon"]').nth(1).isHidden(), true);
    for (const p of ['cache/../Icons/Disks/System%20Disk.tiff', 'cache/Icons/Disks/nothing.tiff',
                     'cache/Icons/Disks/'].map((q) => home + q))
      assert.notEqual((await host.request({ path: p })).status, 200, p);
    // Only under this start's token.
    const otherToken = rows[0][6].replace(/^\/_home\/[0-9a-f]{32}\//, `/_home/${'0'.repeat(32)}/`);
    assert.notEqual((await host.request({ path: otherToken })).status, 200);

    // The machine changes: the image is ejected, a volume fills up.
    const file = path.join(host.dir, 'machine.json');
    const next = desk([{ ...first[0], free: 0 }, first[1]]);
    next.disk_images = { images: [] };
    fs.writeFileSync(file + '.new', JSON.stringify(next));
    fs.renameSync(file + '.new', file);
    await page.waitForFunction(() => {
      const names = [...document.querySelectorAll('[data-field="volume-name"]')];
      return names.length === 2 && names[1].textContent === 'Installer';
    }, null, { timeout: 20000 });
    const after = await shown(page);
    assert.deepEqual(after.map((r) => [r[0], r[3]]), [['System Disk', '100%'],
                                                      ['Installer', '100%']]);
  } finally {
    await context.close();
    await host.stop();
  }
});
