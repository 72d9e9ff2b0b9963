// A short soak of vardle-host serve: many idle, slow and half-open connections, more than the
// host may hold, and the real page still loads and calls; once the browser has quit and the
// connections are gone, the host holds the descriptors it started with. VARDLE_SOAK_SCALE
// multiplies the connections for a longer run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Host, holdOpen, launchBrowser, openWidget } from './host.mjs';

const scale = Math.max(1, Number(process.env.VARDLE_SOAK_SCALE) || 1);

test('the page loads and calls beside a flood of idle and half-open connections', async () => {
  // A limit that makes the flood larger than the host's cap on connections.
  const host = await Host.start({ descriptorLimit: 256 });
  let browser;
  try {
    const start = host.descriptors();
    const headStart = `GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n`;
    const held = [];
    for (let i = 0; i < 150 * scale; i++) {
      const kind = i % 3;
      if (kind === 0) held.push(holdOpen(host.port));  // idle: nothing sent
      else if (kind === 1) held.push(holdOpen(host.port, headStart));  // a head never finished
      else held.push(holdOpen(host.port, headStart, { end: true }));  // half-open: gone quiet
      if (i % 50 === 49) await Promise.all(held);
    }
    const sockets = await Promise.all(held);

    browser = await launchBrowser();
    const context = await browser.newContext();
    const page = await openWidget(context, host);
    assert.equal((await page.evaluate(() => vardleCore.updateMemory_(false)))[0], '1.46G');
    const formatted = await page.evaluate(() => vardleCore.formatNumber_(1234567));
    assert.equal(formatted.length, 2);
    await browser.close();
    browser = undefined;
    await host.waitFor((e) => e.event === 'core-released');

    for (const s of sockets) s.destroy();
    await host.descriptorsBackTo(start);
  } finally {
    await browser?.close();
    await host.stop();
  }
});
