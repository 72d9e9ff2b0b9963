// The sensors view in a real browser, on a described laptop with a controller and registry
// sensors.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Host, laptopMemory, launchBrowser, openWidget, sourceDir } from './host.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Processors around the die (TN0P 52, TN1P 48, TC0D 50 give 48 and 53), two fans (2000 and
// 2113 rpm), a drive at 38.4 and a battery at 31 degrees.
const laptop = {
  ...laptopMemory,
  controller: { keys: { FNum: '02', F0Ac: '1F40', F1Ac: '2104', TN0P: '3400', TN1P: '3000',
                        TC0D: '3280' } },
  registry: { IOHWSensor: [
    { type: 'temp', location: 'HDD BOTTOMSIDE', 'current-value': 384 },
    { type: 'temperature', location: 'BATTERY', 'current-value': 31 * 65536 },
  ] },
};

const text = (page, field) => page.locator(`[data-field="${field}"]`).first().textContent();

async function shown(page) {
  const out = {};
  for (const f of ['a-short', 'a-precise', 'b-short', 'b-precise', 'battery', 'drive', 'fan'])
    out[f] = await text(page, 'sensors-' + f);
  out.icons = await page.$$eval('#view-sensors [data-field$="-icon"]', (imgs) => imgs.map((i) => i.getAttribute('src')));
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
    // The panel's own answer carries the entity; the view shows the sign.
    const direct = await page.evaluate(() => vardleCore.updateSensors_andFans_(0, true));
    assert.equal(direct[0], '48&#176;C');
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
                                        ?.textContent === '162°F');
  } finally {
    await context.close();
    await host.stop();
  }
});

test('the view turns only the degree entity into the sign and uses only the panel\'s icons and colours',
     async () => {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.setContent('<main id="widget"></main>');
    for (const file of ['vardle.js', 'draw.js', 'history.js', 'settings.js', 'views/sensors.js'])
      await page.addScriptTag({ content: fs.readFileSync(path.join(sourceDir, 'widget', file), 'utf8') });
    const odd = await page.evaluate(() => {
      const core = {
        updateSensors_andFans_: () => [
          '<img src=x onerror="window.injected=1">&#176;F', '&lt;b&gt;', 'javascript:alert(1)',
          '<b>1</b>', '2', 'Icons/../../secret.png', '&#176;&#176;', '<i>x</i>', 7.9,
          'red;background:url(x)', '#123456'],
      };
      const view = Vardle.views.find((v) => v.id === 'sensors');
      const section = document.createElement('section');
      section.appendChild(Object.assign(document.createElement('h2'), { className: 'view-title' }));
      document.getElementById('widget').appendChild(section);
      view.build(section);
      view.refresh(core);
      const text = (f) => section.querySelector(`[data-field="sensors-${f}"]`).textContent;
      return {
        a: text('a-short'), aPrecise: text('a-precise'), b: text('b-short'),
        battery: text('battery'), drive: text('drive'), fan: text('fan'),
        icons: [...section.querySelectorAll('.probe-icon')].map((i) => i.getAttribute('src')),
        colours: [...section.querySelectorAll('.probe')].map((p) => p.dataset.colour),
        markup: section.querySelectorAll('img:not(.probe-icon), b, i').length,
      };
    });
    assert.deepEqual(odd, {
      a: '<img src=x onerror="window.injected=1">°F', aPrecise: '&lt;b&gt;', b: '<b>1</b>',
      battery: '°°', drive: '<i>x</i>', fan: '8 rpm', icons: ['', ''], colours: ['', '#123456'],
      markup: 0,
    });
    assert.equal(await page.evaluate(() => window.injected), undefined);
  } finally {
    await context.close();
  }
});
