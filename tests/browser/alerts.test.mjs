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

test('the page says when the maker has a newer version than its own', async () => {
  const plist = (v) => '<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">' +
                       `<string>${v}</string></plist>`;
  for (const [version, shown] of [['2.0.1', true], ['1.96', false], ['?.?', false]]) {
    const machine = {
      ...laptopMemory,
      http: { server: 'http://maker.example',
              answers: { '/legacy/vardle2.xml': { body: version === '?.?' ? 'junk' : plist(version) } } },
    };
    const host = await Host.start({ machine });
    const context = await browser.newContext();
    // The page's answer handler, as the page sets it, wrapped to count the answers it took:
    // the handler updates the page at once, so after an answer a hidden notice is final.
    await context.addInitScript(() => {
      let handler;
      window.versionAnswers = 0;
      Object.defineProperty(window, 'checkNewVersion', {
        get: () => handler && ((answer) => { handler(answer); window.versionAnswers++; }),
        set: (f) => { handler = f; },
      });
    });
    try {
      const page = await openWidget(context, host);
      await host.waitFor((e) => e.event === 'http' && e.url.includes('/legacy/vardle2.xml'));
      await page.waitForFunction(() => window.versionAnswers > 0);
      if (shown) {
        await page.waitForSelector('#update:not([hidden])');
        assert.match(await page.locator('#update').textContent(), /2\.0\.1/);
      } else {
        assert.equal(await page.locator('#update').isHidden(), true, version);
      }
    } finally {
      await context.close();
      await host.stop();
    }
  }
});
