// The network view on a described laptop: interfaces, addresses, Wi-Fi and Bluetooth with
// their switches.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Host, laptopMemory, launchBrowser, openWidget } from './host.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const laptop = {
  ...laptopMemory,
  network: {
    loopback: 'lo',
    links: [
      { name: 'lo', in: 48000000, out: 48000000 },
      { name: 'eth0', up: false },
      { name: 'wlan0', in: 1073741824, out: 104857600 },
      { name: 'docker0', in: 2048, out: 1024 },
    ],
    addresses: ['127.0.0.1', 'fe80::1', '192.168.1.20'],
  },
  http: { server: 'http://maker.example',
          answers: { '/yourip.php': { body: '203.0.113.7\n' } } },
  // A network name that looks like markup must be shown as text.
  wireless: { available: 'present',
              info: { quality: [40, 30], power: 1, name: '<b>Caf\u00e9</b>' } },
  bluetooth: { controller: { powered: true, discoverable: false,
                             devices: [{ paired: true, connected: true, kind: 'keyboard' },
                                       { paired: true, connected: false }] } },
};

const text = (page, field) => page.locator(`[data-field="${field}"]`).first().textContent();

async function withLaptop(fn) {
  const host = await Host.start({ machine: laptop });
  const context = await browser.newContext();
  try {
    const page = await openWidget(context, host);
    await page.waitForFunction(() => document.querySelectorAll('[data-field="interface"]').length
                                     > 0 && document.querySelector('[data-field="wifi-name"]')
                                     ?.textContent !== '');
    await fn(host, page);
  } finally {
    await context.close();
    await host.stop();
  }
}

test('the network view shows what the network panel gives', async () => {
  await withLaptop(async (host, page) => {
    const rows = await page.$$eval('[data-field="interface"]', (trs) => trs.map((tr) =>
      [tr.children[0].textContent, ...[...tr.children].slice(1).map((td) => Number(td.dataset.raw))]));
    const direct = await page.evaluate(() => vardleCore.updateNetwork_('0'));
    assert.deepEqual(rows, direct);
    assert.deepEqual(rows.map((r) => r[0]), ['wlan0', 'docker0']);
    assert.equal(await text(page, 'interface-down-traffic'), '1.0 GB');
    assert.equal(await text(page, 'address-local'), '192.168.1.20');
    assert.equal(await text(page, 'address-external'), '203.0.113.7\n');
    assert.equal(await text(page, 'wifi-name'), '<b>Caf\u00e9</b>');
    assert.equal(await page.locator('[data-field="wifi-name"] b').count(), 0);
    assert.equal(await text(page, 'wifi-signal'), '44%');
    assert.equal(await text(page, 'bluetooth-connected'), '1');
  });
});

test('the switches act on the machine and the view follows it', async () => {
  await withLaptop(async (host, page) => {
    const wifi = page.locator('[data-field="wifi-power"]');
    assert.equal(await wifi.getAttribute('aria-pressed'), 'true');
    await wifi.click();
    await host.waitFor((e) => e.event === 'wireless-power' && e.on === false);
    await page.waitForFunction(() => document.querySelector('[data-field="wifi-power"]')
                                     .getAttribute('aria-pressed') === 'false');
    assert.equal(await text(page, 'wifi-name'), 'Unknown');

    // A connected keyboard: switching Bluetooth off is refused and says so.
    await page.locator('[data-field="bluetooth-power"]').click();
    await page.waitForFunction(() => !document.querySelector('[data-field="bluetooth-refused"]')
                                      .hidden);
    assert.equal(host.named('bluetooth-power').length, 0);

    await page.locator('[data-field="bluetooth-discoverable"]').click();
    await host.waitFor((e) => e.event === 'bluetooth-discoverable' && e.on === true);
    await page.waitForFunction(() => document.querySelector('[data-field="bluetooth-discoverable"]')
                                     .getAttribute('aria-pressed') === 'true');
  });
});
