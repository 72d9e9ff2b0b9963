// The battery view in a real browser, on a described laptop whose battery changes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Host, laptopMemory, launchBrowser, openWidget } from './host.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const discharging = {
  ...laptopMemory,
  registry: {
    AppleSmartBattery: [{ CurrentCapacity: 4000, MaxCapacity: 5000, DesignCapacity: 5500,
                          CycleCount: 312, Voltage: 12340, ExternalConnected: false,
                          IsCharging: false, AvgTimeToEmpty: 120 }],
    AppleBluetoothHIDMouse: [{ ClassOfDevice: 9600, BatteryPercent: 45 }],
    IOAppleBluetoothHIDDriver: [{ ClassOfDevice: 9536, BatteryPercent: 70 }],
  },
  power_sources: [{ Name: 'InternalBattery-0', 'Time to Empty': 150, 'Time to Full Charge': 0 }],
};

async function shown(page) {
  return page.$$eval('#view-battery [data-field]:not(.spark)', (els) =>
    Object.fromEntries(els.filter((e) => !e.dataset.field.endsWith('-label'))
                          .map((e) => [e.dataset.field.slice(8), e.textContent])));
}

test('the battery view shows what the battery panel gives, and follows the machine', async () => {
  const host = await Host.start({ machine: discharging });
  const context = await browser.newContext();
  try {
    const page = await openWidget(context, host);
    await page.waitForFunction(() =>
      document.querySelector('[data-field="battery-charge"]')?.textContent === '80%');
    const direct = await page.evaluate(() => vardleCore.updateBattery());
    assert.deepEqual(direct, [80, 1, '02:30', 312, 90.90908813476562, 45, 70, '12.3']);
    assert.deepEqual(await shown(page), {
      charge: '80%', state: 'On battery', bar: '', time: '02:30', health: '91%', cycles: '312',
      voltage: '12.3', mouse: '45%', keyboard: '70%',
    });
    assert.equal(await page.locator('[data-field="battery-time-label"]').textContent(),
                 'remaining');

    // Plugged in and charging, the keyboard's name gone: the view follows at its next refresh.
    host.setMachine({
      registry: {
        AppleSmartBattery: [{ CurrentCapacity: 4500, MaxCapacity: 5000, DesignCapacity: 5500,
                              CycleCount: 313, Voltage: 12600, ExternalConnected: true,
                              IsCharging: true, AvgTimeToFull: 30 }],
        IOAppleBluetoothHIDDriver: [],
      },
      power_sources: [{ Name: 'InternalBattery-0', 'Time to Empty': 0,
                        'Time to Full Charge': 30 }],
    });
    await page.waitForFunction(() =>
      document.querySelector('[data-field="battery-state"]')?.textContent === 'Charging',
                               null, { timeout: 15000 });
    const after = await shown(page);
    assert.deepEqual(after, {
      charge: '90%', state: 'Charging', bar: '', time: '00:30', health: '91%', cycles: '313',
      voltage: '12.6', mouse: '45%', keyboard: 'none',
    });
    assert.equal(await page.locator('[data-field="battery-time-label"]').textContent(),
                 'until full');
  } finally {
    await context.close();
    await host.stop();
  }
});

test('a machine without a battery says so and still shows the devices', async () => {
  const host = await Host.start({
    machine: { ...laptopMemory,
               registry: { IOAppleBluetoothHIDDriver: [{ ClassOfDevice: 9600,
                                                         BatteryPercent: 30 }] } },
  });
  const context = await browser.newContext();
  try {
    const page = await openWidget(context, host);
    await page.waitForFunction(() =>
      document.querySelector('[data-field="battery-state"]')?.textContent === 'No battery');
    assert.equal(await page.locator('[data-field="battery-mouse"]').textContent(), '30%');
    assert.equal(await page.locator('[data-field="battery-keyboard"]').textContent(), 'none');
    // Words, not zeros: no charge, health, cycles or volts on screen.
    for (const f of ['bar', 'charge', 'health', 'cycles', 'voltage', 'time', 'history'])
      assert.equal(await page.locator(`[data-field="battery-${f}"]`).isVisible(), false, f);
  } finally {
    await context.close();
    await host.stop();
  }
});
