// Keeps the served page open in headless Chromium, polling on its own timers, until standard
// input closes: the host's side of the page is measured from outside (bench/host_bench.py).
//
//   node bench/poll_page.mjs URL      prints "ready" once the page has built its views
import { launchBrowser } from '../tests/browser/host.mjs';

const browser = await launchBrowser();
try {
  const page = await (await browser.newContext()).newPage();
  await page.goto(process.argv[2]);
  await page.waitForSelector('.view');
  process.stdout.write('ready\n');
  await new Promise((resolve) => {
    process.stdin.on('end', resolve);
    process.stdin.on('close', resolve);
    process.stdin.resume();
  });
} finally {
  await browser.close();
}
