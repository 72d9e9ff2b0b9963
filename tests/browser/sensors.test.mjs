// The sensors view in a real browser, on a described laptop with a controller and registry
// sensors.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Host, laptopMemory, launchBrowser, openWidget } from './host.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Processors around the die (TN0P 52, TN1P 48, TC0D 50 give 48 and 53), two fans (2000 and
// 2113 rpm), a drive at 38.4 and a battery at 31 degrees; the drive sensor's location holds
// markup, which must stay text.
const laptop = {
  ...laptopMemory,
  controller: { keys: { FNum: '02', F0Ac: '1F40', F1Ac: '2104', TN0P: '3400', TN1P: '3000',
                        TC0D: '3280' } },
  registry: { IOHWSensor: [
    { type: 'temp', location: 'HDD <b>bold</b>', 'current-value': 384 },
    { type: 'temperature', location: 'BATTERY', 'current-value': 31 * 65536 },
  ] },
};

const text = (page, field) => page.locator(`[data-field="${field}"]`).first().textContent();

async function shown(page) {
  const out = {};
  for (const f of ['a-short', 'a-precise', 'b-short', 'b-precise', 'battery', 'drive', 'fan'])
    out[f] = await text(page, 'sensors-' + f);
  out.icons = await page.$$eval('[data-field$="-icon"]', (imgs) => imgs.map((i) => i.getAttribute('src')));
  out.colours = await page.$$eval('.probe', (ps) => ps.map((p) => p.dataset.colour));
  return out;
}

async function machine(host, patch) {
  const r = await host.request({ method: 'POST', path: '/_vardle/machine',
                                 headers: { 'Content-Type': 'application/json',
                                            Origin: host.origin },
                                 body: JSON.stringify({ patch }) });
  assert.equal(r.status, 200, r.body);
  assert.deepEqual(JSON.parse(r.body), { ok: true });
}

test('the sensors view shows what the panel gives, in the page unit, and follows the machine',
     async () => {
  const host = await Host.start({ machine: laptop });
  const context = await browser.newContext();
  try {
    const page = await openWidget(context, host);
    await page.waitForFunction(() => document.querySelector('[data-field="sensors-fan"]')
                                        ?.textContent !== '');
    assert.deepEqual(await shown(page), {
      'a-short': '48°C', 'a-precise': '48.0°C', 'b-short': '53°C', 'b-precise': '53.0°C',
      battery: '31°C', drive: '38°C', fan: '2113 rpm',
      icons: ['Icons/SummaryTempGreen.png', 'Icons/SummaryTempGreen.png'],
      colours: ['#C9EFB3', '#DDEFB3'],
    });
    // The panel's own answer carries the entity; the view shows the sign and no markup.
    const direct = await page.evaluate(() => vardleCore.updateSensors_andFans_(0, true));
    assert.equal(direct[0], '48&#176;C');
    assert.equal(await page.locator('.view-sensors b').count(), 0);
    // The icons ship with the widget.
    const icon = await host.request({ path: '/Icons/SummaryTempRed.png' });
    assert.equal(icon.status, 200);

    // The switch sets the page's unitType, which the core reads as the page's unit.
    await page.click('[data-field="sensors-unit"]');
    assert.equal(await page.evaluate(() => window.unitType), 'F');
    await page.waitForFunction(() => document.querySelector('[data-field="sensors-a-short"]')
                                        .textContent === '118°F');
    assert.equal(await text(page, 'sensors-battery'), '88°F');

    // The machine runs hot and a fan slows: the next refresh shows it.
    await machine(host, { controller: { keys: { TN0P: '4800', TN1P: '4800', TC0D: '4800',
                                                F1Ac: '0FA0' } } });
    await page.waitForFunction(() => document.querySelector('[data-field="sensors-fan"]')
                                        .textContent === '2000 rpm', null, { timeout: 8000 });
    const hot = await shown(page);
    assert.equal(hot['a-short'], '162°F');
    assert.equal(hot['b-short'], '163°F');
    assert.deepEqual(hot.icons, ['Icons/SummaryTempRed.png', 'Icons/SummaryTempRed.png']);
    // A reload keeps the unit.
    await page.reload();
    await page.waitForFunction(() => document.querySelector('[data-field="sensors-a-short"]')
                                        ?.textContent.endsWith('°F'));
  } finally {
    await context.close();
    await host.stop();
  }
});
