// The comparison of spectra on generated files of every kind, through the real back end: the file
// list and its order, ticking with the quantity/unit rule, the overlaid chart with its cursor and
// zoom, removal, the chart image, the 3D waterfall and its fallback without WebGL, and clearing.
// KORVANE_SCREENSHOTS=DIR keeps a screenshot of each look.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, settled, until, writeFixture } from '../lib/harness.mjs';
import { readPng, wholePng } from '../lib/png.mjs';
import { TOOLTIP_COLOURS, tooltip3dInEachTheme } from '../lib/tooltip3d.mjs';

let dir;
let files;
before(() => {
  dir = realpathSync(mkdtempSync(join(tmpdir(), 'korvane-compare-')));
  writeFixture('page-measurements', dir);
  writeFixture('comparison-files', join(dir, 'compare'));
  const c = (name) => join(dir, 'compare', name);
  files = {
    txv: join(dir, 'pump', 'Pump-01_A.fft'),
    legacy: c('Old-795M.fft'),
    csv: c('plain-spectrum.csv'),
    ci: c('Run-CI.atfx'),
    rucd: c('rucd-run.csv'),
    broken: c('broken.fft'),
  };
});
after(() => rmSync(dir, { recursive: true, force: true }));

async function look(app, name) {
  const out = process.env.KORVANE_SCREENSHOTS;
  if (out) await app.page.screenshot({ path: join(out, `${name}.png`) });
}

const ADD = 'Добави файл/ове';

// Opens the comparison mode and adds `paths` through the open dialog; waits for `listed` files.
async function addFiles(app, paths, listed) {
  if ((await app.page.locator('.comparison-view').count()) === 0)
    await app.page.getByRole('button', { name: 'Сравнение' }).click();
  app.dialogs.answer('open', paths);
  await app.page.getByRole('button', { name: ADD }).click();
  await app.page.waitForFunction((n) => document.querySelectorAll('.comparison-file-node').length === n, listed);
}

// The file list as the user reads it: per file its rows, each "[x]" ticked, "[ ]" free, "[-]"
// disabled, or plain text for a file row without a check box.
function listing(app) {
  return app.page.evaluate(() =>
    [...document.querySelectorAll('.comparison-file-node')].map((node) =>
      [...node.querySelectorAll('.comparison-file-row, .comparison-channel-row')].map((row) => {
        const box = row.querySelector('input');
        const mark = !box ? '' : box.disabled ? '[-] ' : box.checked ? '[x] ' : '[ ] ';
        return mark + row.textContent;
      }),
    ),
  );
}

const tick = (app, name) => app.page.locator('.comparison-spectrum-row', { hasText: name }).locator('input').click();

function chartModel(app) {
  return app.page.evaluate(() => {
    const chart = document.querySelector('[data-testid="comparison-chart"]')?.korvaneChart;
    if (!chart) return null;
    const o = chart.getOption();
    return {
      x: { name: o.xAxis[0].name, min: o.xAxis[0].min, max: o.xAxis[0].max },
      y: o.yAxis[0].name,
      series: o.series.map((s) => ({
        name: s.name,
        colour: s.lineStyle.color,
        points: o.dataset[s.datasetIndex].source.x.length,
      })),
      zoom: o.dataZoom.map((z) => [Math.round(z.startValue * 1e6) / 1e6, Math.round(z.endValue * 1e6) / 1e6]),
      // The cursor's line and points, drawn on the chart's canvas above the series.
      graphics: chart
        .getZr()
        .storage.getDisplayList(true)
        .filter((e) => e.z >= 100)
        .map((e) => e.name),
      background: o.backgroundColor,
    };
  });
}

const seriesCount = (app, n) =>
  app.page.waitForFunction(
    (n) => document.querySelector('[data-testid="comparison-chart"]')?.korvaneChart?.getOption().series.length === n,
    n,
  );

// Waits until the cursor graphics (the line and a point per spectrum read) are drawn.
const cursorDrawn = (app, n) =>
  app.page.waitForFunction((n) => {
    const chart = document.querySelector('[data-testid="comparison-chart"]')?.korvaneChart;
    const drawn = chart
      ?.getZr()
      .storage.getDisplayList(true)
      .filter((e) => e.z >= 100 && (e.type === 'line' || e.type === 'circle'));
    return drawn?.length === n;
  }, n);

// A pixel of the chart for a data point, in page coordinates.
function pagePoint(app, point) {
  return app.page.evaluate((point) => {
    const box = document.querySelector('[data-testid="comparison-chart"]');
    const [x, y] = box.korvaneChart.convertToPixel({ gridIndex: 0 }, point);
    const r = box.getBoundingClientRect();
    return { x: r.left + x, y: r.top + y };
  }, point);
}

// Clicks the toolbox icon whose title is `title`.
async function toolbox(app, title) {
  const at = await app.page.evaluate((title) => {
    const box = document.querySelector('[data-testid="comparison-chart"]');
    const icon = box.korvaneChart
      .getZr()
      .storage.getDisplayList(true)
      .find((e) => e.__title === title);
    const rect = icon.getBoundingRect().clone();
    rect.applyTransform(icon.getComputedTransform());
    const r = box.getBoundingClientRect();
    return { x: r.left + rect.x + rect.width / 2, y: r.top + rect.y + rect.height / 2 };
  }, title);
  await app.page.mouse.click(at.x, at.y);
}

const tooltipText = (app) =>
  app.page.evaluate(() => {
    const tip = document.querySelector('.comparison-chart-tooltip');
    return tip && tip.style.display !== 'none' ? tip.innerText : null;
  });

test('files of every kind are listed in order and their compatible spectra overlaid', async () => {
  const app = await openApp({ viewport: { width: 1280, height: 800 } });
  try {
    await app.page.getByRole('button', { name: 'Сравнение' }).click();
    await app.page.getByText('Няма заредени файлове за сравнение').waitFor();
    await app.page.getByText('Няма избрани спектри за сравнение').waitFor();
    assert.equal(await app.page.getByRole('button', { name: 'Изчисти списъка' }).isDisabled(), true);

    await addFiles(app, [files.csv, files.txv, files.legacy, files.ci, files.rucd, files.broken], 4);
    assert.deepEqual(app.dialogs.calls[0].options, {
      multiple: true,
      filters: [{ name: 'Korvane данни', extensions: ['fft', 'csv', 'txt', 'wav', 'rec', 'atfx'] }],
    });
    // Known times first (31.01.2024, then 05.03.2024), then by name; the run-up table has no
    // spectrum and the broken file is skipped with a log line.
    assert.deepEqual(await listing(app), [
      ['Run-CI.atfx', '[ ] APS(Ch1) @ 0.541 g'],
      ['Pump-01_A.fft', '[ ] Channel 1 @ 1.50 mm/s', '[ ] Channel 2 @ 1.50 mm/s'],
      ['[ ] Old-795M.fft'],
      ['[ ] plain-spectrum.csv'],
    ]);
    assert.equal(
      await app.page.locator('.comparison-file-row', { hasText: 'Old-795M.fft' }).getAttribute('title'),
      files.legacy,
    );
    assert.equal(app.consoleErrors.length, 1);
    assert.match(
      app.consoleErrors[0],
      new RegExp(`^Skipped comparison file '${files.broken.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}':`),
    );

    // A velocity spectrum in mm/s leaves only the other velocity spectra in mm/s free.
    await tick(app, 'Channel 1');
    assert.deepEqual(await listing(app), [
      ['Run-CI.atfx', '[-] APS(Ch1) @ 0.541 g'],
      ['Pump-01_A.fft', '[x] Channel 1 @ 1.50 mm/s', '[ ] Channel 2 @ 1.50 mm/s'],
      ['[ ] Old-795M.fft'],
      ['[-] plain-spectrum.csv'],
    ]);
    await tick(app, 'Old-795M.fft');
    await tick(app, 'Channel 2');
    await seriesCount(app, 3);
    const m = await chartModel(app);
    assert.deepEqual(m.x, { name: 'Честота (Hz)', min: 0, max: 499 });
    assert.equal(m.y, 'V (mm/s)');
    assert.deepEqual(m.series, [
      { name: 'Pump-01_A.fft · Channel 1', colour: '#5470c6', points: 399 },
      { name: 'Old-795M.fft', colour: '#ee6666', points: 400 },
      { name: 'Pump-01_A.fft · Channel 2', colour: '#91cc75', points: 399 },
    ]);

    // The cursor reads every spectrum at the frequency of the point nearest to the pointer.
    const at = await pagePoint(app, [30, 1.8]);
    await app.page.mouse.move(at.x, at.y);
    await cursorDrawn(app, 4);
    const tip = await tooltipText(app);
    assert.match(
      tip,
      /^Честота: 30\.0000 Hz\nPump-01_A\.fft · Channel 1: [0-9.]+ mm\/s\nOld-795M\.fft: 1\.8\d{3} mm\/s\nPump-01_A\.fft · Channel 2: [0-9.]+ mm\/s$/,
    );
    await look(app, 'comparison-light');

    // Unticking the reference hands it to the next spectrum; its colour stays with it.
    await tick(app, 'Channel 1');
    await seriesCount(app, 2);
    assert.deepEqual(
      (await chartModel(app)).series.map((s) => s.colour),
      ['#ee6666', '#91cc75'],
    );
    assert.deepEqual((await listing(app))[1], [
      'Pump-01_A.fft',
      '[ ] Channel 1 @ 1.50 mm/s',
      '[x] Channel 2 @ 1.50 mm/s',
    ]);
    assert.deepEqual(app.alerts, []);
  } finally {
    await app.close();
  }
});

test('zoom and cursor live on across 2D/3D and mode switches; the image saves as a PNG file', async () => {
  const app = await openApp({ viewport: { width: 1100, height: 720 } });
  try {
    await addFiles(app, [files.legacy, files.txv], 2);
    await tick(app, 'Old-795M.fft');
    await seriesCount(app, 1);
    const at = await pagePoint(app, [60, 0.5]);
    await app.page.mouse.move(at.x, at.y);
    await app.page.waitForFunction(() =>
      /Честота: 60\.0000 Hz/.test(document.querySelector('.comparison-chart-tooltip').innerText),
    );

    // Wheel zoom inside the plot: the window goes to the shell and the cursor stays in view.
    await app.page.mouse.wheel(0, -400);
    await app.page.waitForFunction(() => {
      const z = document.querySelector('[data-testid="comparison-chart"]').korvaneChart.getOption().dataZoom[0];
      return z.startValue > 0 || z.endValue < 499;
    });
    const zoomed = (await chartModel(app)).zoom;
    await app.page.mouse.move(5, 5);

    await app.page.getByRole('button', { name: '3D Waterfall' }).click();
    const waterfall = app.page.getByRole('region', { name: '3D Waterfall' });
    await waterfall.waitFor();
    await app.page.waitForFunction(() => !document.querySelector('.comparison-waterfall__reset').disabled);
    await app.page.waitForFunction(
      () =>
        document.querySelector('[data-testid="comparison-waterfall"]')?.korvaneChart?.getOption()?.series?.length === 1,
    );
    assert.deepEqual(await waterfall.getByRole('list', { name: 'Measurement' }).innerText(), '1.\nOld-795M.fft');
    assert.equal(await app.page.locator('.comparison-chart-slot--hidden [data-testid="comparison-chart"]').count(), 1);
    await look(app, 'comparison-waterfall-light');

    // Away to the viewer and back: the view is new, the zoom and cursor are the shell's.
    await app.page.getByRole('button', { name: 'Сравнение' }).click();
    await app.page.getByText('Отворете FFT/ATFX/CSV/WAV файл за визуализация.').waitFor();
    await app.page.getByRole('button', { name: 'Сравнение' }).click();
    await app.page.getByRole('button', { name: '2D Spectrum' }).click();
    await seriesCount(app, 1);
    await cursorDrawn(app, 2);
    const back = await chartModel(app);
    assert.deepEqual(back.zoom, zoomed);
    assert.deepEqual(back.graphics, [
      'comparison-persistent-cursor-line',
      `comparison-persistent-cursor-point:${JSON.stringify([files.legacy.replace(/\//g, '\\'), 'ch1'])}`,
    ]);
    assert.match(await tooltipText(app), /^Честота: 60\.0000 Hz\nOld-795M\.fft: [0-9.]+ mm\/s$/);

    // The restore tool: the whole range again.
    await toolbox(app, 'Възстанови');
    await app.page.waitForFunction(() => {
      const z = document.querySelector('[data-testid="comparison-chart"]').korvaneChart.getOption().dataZoom[0];
      return z.startValue === 0 && z.endValue === 499;
    });

    const png = join(dir, 'compare chart.png');
    app.dialogs.answer('save', png);
    await toolbox(app, 'Запази като PNG');
    const bytes = await wholePng(png);
    // In the folder of the first compared file.
    assert.deepEqual(app.dialogs.calls.at(-1), {
      kind: 'save',
      options: {
        defaultPath: join(dir, 'compare', 'korvane_Compare.png'),
        filters: [{ name: 'PNG изображение', extensions: ['png'] }],
      },
    });
    // At least 1200 × 600 of the chart's own layout, at pixel ratio 2.
    const box = await app.page
      .locator('[data-testid="comparison-chart"]')
      .evaluate((b) => [b.clientWidth, b.clientHeight]);
    const image = readPng(bytes);
    assert.deepEqual([image.width, image.height], [Math.max(box[0], 1200) * 2, Math.max(box[1], 600) * 2]);
    assert.deepEqual(app.alerts, []);
  } finally {
    await app.close();
  }
});

// The 3D waterfall's canvas as drawn, and the share of pixels two such pictures differ in.
const waterfallPicture = async (app) => readPng(await app.page.getByTestId('comparison-waterfall').screenshot());
function differingShare(a, b) {
  let differing = 0;
  for (let y = 0; y < a.height; y++)
    for (let x = 0; x < a.width; x++)
      if (a.pixel(x, y).some((v, i) => Math.abs(v - b.pixel(x, y)[i]) > 24)) differing++;
  return differing / (a.width * a.height);
}
// Waits until the waterfall shows (within a few stray pixels) the picture `want`.
const waterfallShows = (app, want, what) =>
  until(async () => differingShare(await waterfallPicture(app), want) < 0.002, what);

test('the 3D camera turned by the mouse is the one kept; Reset View brings the default back', async () => {
  const app = await openApp({ viewport: { width: 1100, height: 720 } });
  try {
    await addFiles(app, [files.legacy], 1);
    await tick(app, 'Old-795M.fft');
    await seriesCount(app, 1);
    await app.page.getByRole('button', { name: '3D Waterfall' }).click();
    await app.page.waitForFunction(
      () =>
        document.querySelector('[data-testid="comparison-waterfall"]')?.korvaneChart?.getOption()?.series?.length === 1,
    );
    await app.page.waitForFunction(() => !document.querySelector('.comparison-waterfall__reset').disabled);
    await settled(app);
    const initial = await waterfallPicture(app);

    // A drag with the left button turns the view; Reset View turns it back.
    const box = await app.page.getByTestId('comparison-waterfall').boundingBox();
    const drag = async () => {
      const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
      await app.page.mouse.move(x, y);
      await app.page.mouse.down();
      for (let i = 1; i <= 12; i++) await app.page.mouse.move(x + 15 * i, y + 4 * i);
      await app.page.mouse.up();
      await settled(app);
      return waterfallPicture(app);
    };
    const turned = await drag();
    assert.ok(differingShare(initial, turned) > 0.01, 'the drag turned the view');
    await app.page.getByRole('button', { name: 'Начален изглед' }).click();
    await waterfallShows(app, initial, 'the default view after the reset');

    // The turned camera is kept: the view made anew shows it.
    const again = await drag();
    await app.page.getByRole('button', { name: '2D Spectrum' }).click();
    await app.page.getByRole('button', { name: '3D Waterfall' }).click();
    await app.page.waitForFunction(() => !document.querySelector('.comparison-waterfall__reset')?.disabled);
    await waterfallShows(app, again, 'the turned view, made anew');
    await look(app, 'comparison-waterfall-reset');
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test("the 3D waterfall's tooltip is drawn in the theme's colours, light and dark", async () => {
  const app = await openApp({ viewport: { width: 800, height: 600 } });
  try {
    await addFiles(app, [files.txv, files.legacy], 2);
    await tick(app, 'Channel 1');
    await tick(app, 'Old-795M.fft');
    await seriesCount(app, 2);
    await app.page.getByRole('button', { name: '3D Waterfall' }).click();
    await app.page.waitForFunction(
      () =>
        document.querySelector('[data-testid="comparison-waterfall"]')?.korvaneChart?.getOption()?.series?.length === 2,
    );
    await app.page.waitForFunction(() => !document.querySelector('.comparison-waterfall__reset').disabled);
    const tips = await tooltip3dInEachTheme(app, 'comparison-waterfall', [0.3, 0.5], [0.004, 0.003]);
    for (const [theme, tip] of Object.entries(tips)) {
      assert.match(tip.text, /^\S+\nFrequency: [0-9.]+ Hz\nAmplitude: [0-9.]+ mm\/s$/);
      assert.deepEqual(
        { background: tip.background, border: tip.border, color: tip.color },
        TOOLTIP_COLOURS[theme],
        theme,
      );
    }
    await look(app, 'comparison-waterfall-dark-tooltip');
  } finally {
    await app.close();
  }
});

test('the dark theme, the collapsed panel, clearing and the 3D view without WebGL', async () => {
  const app = await openApp({ viewport: { width: 1100, height: 720 }, colorScheme: 'dark' });
  try {
    await addFiles(app, [files.ci, files.csv, files.txv], 3);
    await tick(app, 'plain-spectrum.csv');
    await seriesCount(app, 1);
    // A spectrum without quantity and unit can only be shown alone.
    assert.deepEqual(await listing(app), [
      ['Run-CI.atfx', '[-] APS(Ch1) @ 0.541 g'],
      ['Pump-01_A.fft', '[-] Channel 1 @ 1.50 mm/s', '[-] Channel 2 @ 1.50 mm/s'],
      ['[x] plain-spectrum.csv'],
    ]);
    const m = await chartModel(app);
    assert.equal(m.y, 'Амплитуда');
    assert.equal(m.background, '#1f1f1f');
    await look(app, 'comparison-dark');
    await tick(app, 'plain-spectrum.csv');
    await tick(app, 'APS(Ch1)');
    await seriesCount(app, 1);
    assert.equal((await chartModel(app)).y, 'Acceleration (g)');

    await app.page.getByRole('button', { name: 'Скрий панела с файлове' }).click();
    await app.page.waitForFunction(
      () => document.querySelector('.comparison-view__sidebar').getBoundingClientRect().width === 0,
    );
    assert.equal(await app.page.getByRole('separator').count(), 0);
    await look(app, 'comparison-dark-collapsed');
    await app.page.getByRole('button', { name: 'Покажи панела с файлове' }).click();
    await app.page.waitForFunction(
      () => document.querySelector('.comparison-view__sidebar').getBoundingClientRect().width === 288,
    );

    // The splitter: the width follows the drag within 220 … 500 px.
    const splitter = await app.page.getByRole('separator').boundingBox();
    await app.page.mouse.move(splitter.x + 3, splitter.y + 100);
    await app.page.mouse.down();
    await app.page.mouse.move(splitter.x + 403, splitter.y + 100);
    await app.page.mouse.up();
    assert.equal(await app.page.getByRole('separator').getAttribute('aria-valuenow'), '500');

    await app.page.getByRole('button', { name: 'Изчисти списъка' }).click();
    await app.page.getByText('Няма заредени файлове за сравнение').waitFor();
    await app.page.getByText('Няма избрани спектри за сравнение').waitFor();

    // Without WebGL the 3D view says so; the 2D view is unaffected. Without an image clipboard
    // the copy fails with a message.
    await app.page.addInitScript(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
      };
      delete window.ClipboardItem;
    });
    await app.page.reload();
    await addFiles(app, [files.legacy], 1);
    await tick(app, 'Old-795M.fft');
    await seriesCount(app, 1);
    await app.page.getByRole('button', { name: '3D Waterfall' }).click();
    await app.page
      .getByRole('status')
      .getByText('3D изгледът не е достъпен. Проверете WebGL или използвайте 2D Spectrum.')
      .waitFor();
    assert.equal(await app.page.getByRole('button', { name: 'Начален изглед' }).isDisabled(), true);
    assert.ok(
      app.consoleErrors.some((e) => e.startsWith('3D Waterfall initialization failed')),
      app.consoleErrors.join('\n'),
    );
    await app.page.getByRole('button', { name: '2D Spectrum' }).click();
    assert.equal((await chartModel(app)).series.length, 1);
    await toolbox(app, 'Копирай изображението в Clipboard');
    await until(() => app.alerts.length > 0, 'the alert');
    assert.deepEqual(app.alerts, [
      'Грешка при копиране на изображението в Clipboard.\n\nError: Clipboard API за изображения не е достъпно в този WebView.',
    ]);
  } finally {
    await app.close();
  }
});
