// Keeps the served page open in headless Chromium, polling on its own timers, until standard
// input closes: the host's side of the page is measured from outside (bench/host_bench.py).
//
//   node bench/poll_page.mjs URL      prints "ready" once the page has built its views, and
//                                     "lists N" at the end: the process lists it received
import { launchBrowser } from '../tests/browser/host.mjs';

const browser = await launchBrowser();
try {
  // Tall enough that every panel is on screen: the busiest processes are asked only while seen.
  const context = await browser.newContext({ viewport: { width: 1280, height: 2400 } });
  const page = await context.newPage();
  await page.goto(process.argv[2]);
  await page.waitForSelector('.view');
  // Counts the process lists the page receives, so that the peer's loop can be held to them.
  await page.evaluate(() => {
    const take = window.takeProcessesList;
    window.vardleBenchLists = 0;
    window.takeProcessesList = function (list) {
      window.vardleBenchLists++;
      return take.apply(this, arguments);
    };
  });
  process.stdout.write('ready\n');
  await new Promise((resolve) => {
    process.stdin.on('end', resolve);
    process.stdin.on('close', resolve);
    process.stdin.resume();
  });
  process.stdout.write(`lists ${await page.evaluate(() => window.vardleBenchLists)}\n`);
} finally {
  await browser.close();
}
