// Alerts in a real browser: the page's thresholds reach the core, the core posts on a
// described machine, and a click on the notification shows the matching view.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Host, laptopMemory, launchBrowser, openWidget } from './host.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('a low-memory alert is posted and its click shows the memory view', async () => {
  // 50 MB free, below the page's default threshold of 100 MB; the user clicks each
  // notification half a second after it appears.
  const machine = {
    ...laptopMemory,
    host: { ...laptopMemory.host, vm: { free: 12800, active: 256000, inactive: 0, wired: 0 } },
    bundle: { frameworks: ['Growl.framework'] },
    notifications: { clickAfter: 0.5 },
  };
  const host = await Host.start({ machine });
  const context = await browser.newContext();
  try {
    const page = await openWidget(context, host);
    const [posted] = await host.waitFor((e) => e.event === 'notify');
    assert.equal(posted.title, 'Free memory: 50M');
    assert.equal(posted.context, 1);
    // The click's "skipOnShow = true; showWindow(1);" reaches the page, which shows the view.
    await page.waitForSelector('#view-memory.shown');
    assert.equal(await page.locator('.view.shown').count(), 1);
    assert.equal(await page.evaluate(() => window.skipOnShow), false);
    await host.waitFor((e) => e.event === 'notification' &&
                              e.name === 'com.apple.dashboard.awake');
  } finally {
    await context.close();
    await host.stop();
  }
});
