// Exported files looked at themselves: a chart PNG saved in the dark theme with the cursor parked
// is drawn in the light theme on white without the cursor, and has the same pixels as one saved
// in the light theme from a window of another size; several lines carry a legend; the PDF
// report's chart is drawn at its own size, inside its frame; it is built by the export worker (the
// code that builds it is in the worker's scripts, never in the page's) while the export button
// shows that it is busy. How long the page's own tasks take meanwhile is measured in
// bench/export_bench.mjs.
// KORVANE_SCREENSHOTS=DIR keeps the images and the report's first page there.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, normalize } from 'node:path';
import { BASE_URL, DIST, openApp, until, writeFixture } from '../lib/harness.mjs';
import { readPng, wholePng } from '../lib/png.mjs';

let dir;
let files;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'korvane-exports-'));
  writeFixture('page-measurements', dir);
  files = {
    pump: join(dir, 'pump', 'Pump-01_A.fft'),
    single: join(dir, 'single.fft'),
    fan: join(dir, 'harmonics', 'Fan-02_A.fft'),
  };
});
after(() => rmSync(dir, { recursive: true, force: true }));

const SPECTRUM = 'ch1-spectrum-data1';
const keep = (path, name) =>
  process.env.KORVANE_SCREENSHOTS && copyFileSync(path, join(process.env.KORVANE_SCREENSHOTS, name));

async function chartBox(app, id) {
  await app.page.waitForFunction((id) => document.querySelector(`[data-testid="chart-${id}"]`)?.korvaneChart, id);
  return app.page.locator(`[data-testid="chart-${id}"]`).boundingBox();
}

// Saves the chart through its context menu into `path`; the decoded image once it is written.
async function savePng(app, id, path) {
  const box = await chartBox(app, id);
  app.dialogs.answer('save', path);
  await app.page.mouse.click(box.x + box.width * 0.6, box.y + box.height * 0.5, { button: 'right' });
  await app.page.locator('.context-menu .menu-item').filter({ hasText: 'Запиши графиката' }).click();
  const image = readPng(await wholePng(path));
  keep(path, path.split('/').pop());
  return image;
}

// The pixels of a region whose every channel is at most / at least `level`.
function count(image, [x0, y0, x1, y1], test) {
  let n = 0;
  for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) if (test(image.pixel(x, y))) n++;
  return n;
}
const dark = ([r, g, b]) => Math.max(r, g, b) <= 110;
const near =
  (colour) =>
  ([r, g, b]) =>
    Math.abs(r - colour[0]) + Math.abs(g - colour[1]) + Math.abs(b - colour[2]) < 40;

test('a chart saved in the dark theme is drawn in the light theme on white, without the parked cursor, the same from any window', async () => {
  const darkApp = await openApp({ args: [files.pump], colorScheme: 'dark', viewport: { width: 800, height: 600 } });
  let shown;
  try {
    // The peak cursor parked on the spectrum: its crosshair, value labels and tooltip show.
    const box = await chartBox(darkApp, SPECTRUM);
    await darkApp.page.mouse.move(box.x + box.width * 0.4, box.y + box.height * 0.5);
    const tip = darkApp.page.locator('div[style*="z-index: 9000"]').filter({ hasText: 'Честота' });
    await tip.waitFor();
    const parkedHz = Number(/Честота: ([0-9.]+) Hz/.exec(await tip.innerText())[1]);
    shown = await savePng(darkApp, SPECTRUM, join(dir, 'dark.png'));
    assert.deepEqual([shown.width, shown.height], [2400, 1200]);
    assert.deepEqual(darkApp.alerts, []);

    // White background; the axis labels left of the plot in the light theme's dark grey.
    for (const [x, y] of [
      [0, 0],
      [2399, 0],
      [0, 1199],
      [2399, 1199],
    ])
      assert.deepEqual(shown.pixel(x, y), [255, 255, 255]);
    assert.ok(count(shown, [0, 90, 170, 1100], dark) > 100, 'dark axis labels');
    // No crosshair where the cursor was parked: the plot above the lines is white or grid there.
    const xMax = 497.5;
    const column = Math.round((85 + (parkedHz / xMax) * (1200 - 85 - 70)) * 2);
    assert.equal(
      count(shown, [column - 2, 100, column + 3, 900], ([r, g, b]) => Math.min(r, g, b) < 215),
      0,
    );
    // Two lines: a legend below the plot in their colours (the light theme's palette).
    for (const colour of [
      [0x50, 0x70, 0xdd],
      [0xb6, 0xd6, 0x34],
    ])
      assert.ok(count(shown, [0, 1150, 2400, 1195], near(colour)) > 20);
  } finally {
    await darkApp.close();
  }

  // The same chart in the light theme, from a larger window, never pointed at: the same pixels.
  const lightApp = await openApp({ args: [files.pump], viewport: { width: 1000, height: 700 } });
  try {
    const light = await savePng(lightApp, SPECTRUM, join(dir, 'light.png'));
    assert.deepEqual([light.width, light.height], [shown.width, shown.height]);
    assert.ok(light.data.equals(shown.data), 'the same pixels');

    // One channel: no legend, its colour shows nowhere below the plot.
    lightApp.dialogs.answer('open', files.single);
    await lightApp.page.getByRole('button', { name: 'Отвори файл' }).click();
    await lightApp.page.waitForFunction(() =>
      document.querySelector('.chart-source')?.textContent.startsWith('single'),
    );
    const single = await savePng(lightApp, SPECTRUM, join(dir, 'single.png'));
    assert.ok(count(single, [0, 100, 2400, 1100], near([0x50, 0x70, 0xdd])) > 1000);
    assert.equal(count(single, [0, 1110, 2400, 1200], near([0x50, 0x70, 0xdd])), 0);
    // The save dialog opens where the last image went.
    assert.equal(lightApp.dialogs.calls.at(-1).options.defaultPath, join(dir, 'single_Channel 1_RMS.png'));
  } finally {
    await lightApp.close();
  }
});

// The text of the page's script at `url` (ui/dist, where the harness serves it from).
const scriptText = (url) => readFileSync(normalize(join(DIST, new URL(url).pathname)), 'utf8');
const isScript = (url) => /\.m?js$/.test(new URL(url).pathname);
// The scripts that the page's main thread has run: those its debugger has seen parsed (a
// worker's are parsed in the worker).
async function pageScripts(app) {
  const cdp = await app.context.newCDPSession(app.page);
  const parsed = new Set();
  cdp.on('Debugger.scriptParsed', (e) => e.url && parsed.add(e.url));
  await cdp.send('Debugger.enable');
  await cdp.detach();
  return [...parsed].filter(isScript);
}
// The scripts a worker has loaded: its own, and those it imported.
const workerScripts = (worker) =>
  worker
    .evaluate(() => [location.href, ...performance.getEntriesByType('resource').map((e) => e.name)])
    .then((urls) => urls.filter(isScript));
// Text found only in the code that builds the report (the PDF's producer).
const REPORT_BUILDER = 'Korvane / pdf-lib';

test('the report is built by the export worker, not on the page; its chart has its own size, inside its frame', async () => {
  const app = await openApp({ args: [files.fan], colorScheme: 'dark', viewport: { width: 800, height: 600 } });
  try {
    const page = app.page;
    await chartBox(app, SPECTRUM);
    await page.getByRole('button', { name: 'Обороти и честотен анализ (1X)' }).first().click();
    await page.getByRole('button', { name: 'Frequency analysis ▼' }).click();
    await page.getByPlaceholder('RPM').fill('1490');
    await page.locator('.fa-table tbody tr').first().waitFor();
    await page.waitForFunction(() => !document.querySelector('.fa-export').disabled);

    // The states the export button goes through.
    await page.evaluate(() => {
      const button = document.querySelector('.fa-export');
      window.__states = [];
      new MutationObserver(() => window.__states.push([button.getAttribute('aria-busy'), button.disabled])).observe(
        button,
        { attributes: true },
      );
    });
    const pdf = join(dir, 'report.pdf');
    app.dialogs.answer('save', pdf);
    await page.locator('.fa-export').click();
    await until(() => app.dialogs.calls.length >= 1, 'the save dialog');
    await page.waitForFunction(() => {
      const button = document.querySelector('.fa-export');
      return button.getAttribute('aria-busy') === 'false' && !button.disabled;
    });
    const states = await page.evaluate(() => window.__states);
    assert.deepEqual(app.alerts, []);
    assert.ok(
      states.some(([busy, disabled]) => busy === 'true' && disabled),
      JSON.stringify(states),
    );
    // Off the page's main thread: the code that builds the report is in a worker's scripts and in
    // none that the page itself has loaded, so the page has no means to build it on its own.
    const holdsBuilder = (urls) => urls.filter((url) => scriptText(url).includes(REPORT_BUILDER));
    const onPage = await pageScripts(app);
    assert.ok(onPage.length > 2 && onPage.every((url) => url.startsWith(BASE_URL)), onPage.join(', '));
    assert.deepEqual(holdsBuilder(onPage), []);
    const workers = await Promise.all(page.workers().map(async (w) => holdsBuilder(await workerScripts(w))));
    assert.equal(workers.filter((found) => found.length > 0).length, 1, 'one worker with the report builder');

    assert.equal(readFileSync(pdf).subarray(0, 5).toString('latin1'), '%PDF-');
    assert.match(execFileSync('pdftotext', ['-f', '1', '-l', '1', pdf, '-'], { encoding: 'utf8' }), /1\. Спектър/);
    const images = execFileSync('pdfimages', ['-list', pdf], { encoding: 'utf8' }).split('\n').slice(2).filter(Boolean);
    assert.deepEqual(
      images.map((line) => line.trim().split(/\s+/).slice(3, 5).map(Number)),
      [[2200, 965]],
    );

    // Page 1 at 2 pixels a point: the frame's left and right lines show along the whole box,
    // with white between them and the chart.
    execFileSync('pdftoppm', ['-png', '-r', '144', '-f', '1', '-l', '1', '-singlefile', pdf, join(dir, 'report')]);
    keep(join(dir, 'report.png'), 'report-page-1.png');
    const sheet = readPng(readFileSync(join(dir, 'report.png')));
    const frame = ([r, g, b]) => r < 240 && b > r; // the frame's bluish grey, lightened at its edges
    const line = (x) => (y) => [x - 1, x, x + 1].some((c) => frame(sheet.pixel(c, y)));
    const ys = Array.from({ length: sheet.height }, (_, y) => y);
    // The box: the longest run of rows on which the left line shows.
    let top = 0;
    let length = 0;
    for (let y = 0, start = 0; y < sheet.height; y++) {
      if (!line(68)(y)) start = y + 1;
      else if (y - start + 1 > length) [top, length] = [start, y - start + 1];
    }
    assert.ok(length >= 235 * 2 * 0.95, `the left line over ${length} rows`);
    const inside = ys.slice(top + 2, top + length - 2);
    assert.ok(inside.filter(line(1123)).length >= inside.length * 0.95, 'the right line');
    const white = (x) => inside.every((y) => Math.min(...sheet.pixel(x, y)) >= 250);
    assert.ok([70, 71, 72, 1118, 1119, 1120].every(white), 'white between the frame and the chart');
  } finally {
    await app.close();
  }
});
