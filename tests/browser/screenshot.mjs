// Takes a picture of the reference page on a described laptop:
//   script/screenshot.sh (or node screenshot.mjs OUT.png beside host.mjs)
import fs from 'node:fs';
import path from 'node:path';
import { Host, launchBrowser, openWidget, sourceDir } from './host.mjs';

const out = path.resolve(process.argv[2] || path.join(sourceDir, 'docs', 'screenshot.png'));
const laptop = JSON.parse(fs.readFileSync(path.join(sourceDir, 'tests', 'browser', 'laptop.json'),
                                          'utf8'));
const host = await Host.start({ machine: laptop });
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 940, height: 1000 },
                                             deviceScaleFactor: 2 });
  const page = await openWidget(context, host);
  // The described laptop's counters stand still, so the first processor refresh (the shares
  // since boot) is the telling one: take the picture as soon as the process list has come,
  // before the next refresh.
  await page.waitForFunction(() => document.querySelectorAll('[data-field="process-name"]').length > 0);
  await page.waitForFunction(() => [...document.querySelectorAll('[data-field="volume-icon"]')]
    .every((img) => img.hidden || (img.complete && img.naturalWidth > 0)));
  const box = await page.locator('#widget').boundingBox();
  await page.screenshot({ path: out, clip: { x: 0, y: 0, width: 940,
                                             height: Math.ceil(box.y + box.height + 18) } });
  console.log(out);
} finally {
  await browser.close();
  await host.stop();
}
