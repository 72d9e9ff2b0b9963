// Takes pictures of the reference page on a described laptop, dark and light:
//   script/screenshot.sh (or node screenshot.mjs OUT.png beside host.mjs; the light one is
//   OUT-light.png)
import fs from 'node:fs';
import path from 'node:path';
import { Host, launchBrowser, openWidget, sourceDir } from './host.mjs';

const out = path.resolve(process.argv[2] || path.join(sourceDir, 'docs', 'screenshot.png'));
const laptop = JSON.parse(fs.readFileSync(path.join(sourceDir, 'tests', 'browser', 'laptop.json'),
                                          'utf8'));
const host = await Host.start({ machine: laptop });
const browser = await launchBrowser();
try {
  for (const [colorScheme, file] of [['dark', out], ['light', out.replace(/\.png$/, '-light.png')]]) {
    const context = await browser.newContext({ viewport: { width: 940, height: 1200 },
                                               deviceScaleFactor: 2, colorScheme });
    const page = await openWidget(context, host);
    // The described laptop's counters stand still, so the first processor refresh (the shares
    // since boot) is the telling one: take the picture as soon as the process list and the
    // graphs have come, before the next refresh.
    await page.waitForFunction(() => document.querySelectorAll('[data-field="process-name"]').length > 0);
    await page.waitForFunction(() => document.querySelectorAll('.spark canvas').length >= 4);
    await page.waitForFunction(() => [...document.querySelectorAll('[data-field="volume-icon"]')]
      .every((img) => img.hidden || (img.complete && img.naturalWidth > 0)));
    const box = await page.locator('#widget').boundingBox();
    await page.screenshot({ path: file, clip: { x: 0, y: 0, width: 940,
                                                height: Math.ceil(box.y + box.height + 18) } });
    console.log(file);
    await context.close();
  }
} finally {
  await browser.close();
  await host.stop();
}
