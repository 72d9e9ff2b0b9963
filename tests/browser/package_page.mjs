// Opens the address an installed `vardle-host serve` printed, waits until the page has built
// its views and the memory panel has its first figures, and prints the free memory it shows.
//   node package_page.mjs URL
import { launchBrowser } from './host.mjs';

const browser = await launchBrowser();
try {
  const page = await (await browser.newContext()).newPage();
  await page.goto(process.argv[2]);
  await page.waitForSelector('.view', { timeout: 60000 });
  await page.waitForFunction(
    () => document.querySelector('[data-field="memory-free"]')?.textContent !== '', null,
    { timeout: 60000 });
  console.log(await page.locator('[data-field="memory-free"]').first().textContent());
} finally {
  await browser.close();
}
