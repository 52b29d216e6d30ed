// The interface page on generated TXV files through the real back end: opening (header, drop,
// startup file), the charts' model, amplitude and x-axis changes, the cursor reading, the chart
// image, persisted settings, languages, themes, and the two guards (file texts stay text, only
// the newest open applies). KORVANE_SCREENSHOTS=DIR keeps a screenshot of each look.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, settled, until, writeFixture } from '../lib/harness.mjs';
import { readPng, wholePng } from '../lib/png.mjs';

let dir;
let files;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'korvane-page-'));
  writeFixture('page-measurements', dir);
  files = {
    pump: join(dir, 'pump', 'Pump-01_A.fft'),
    single: join(dir, 'single.fft'),
    markup: join(dir, 'markup', '<img src=x onerror=alert(1)>.fft'),
  };
});
after(() => rmSync(dir, { recursive: true, force: true }));

const SPECTRUM = 'ch1-spectrum-data1';
const TIME = 'ch1-time-data1';

async function look(app, name) {
  const out = process.env.KORVANE_SCREENSHOTS;
  if (out) await app.page.screenshot({ path: join(out, `${name}.png`) });
}

// The parts of a chart's model the tests compare.
function chartModel(app, id) {
  return app.page.evaluate((id) => {
    const chart = document.querySelector(`[data-testid="chart-${id}"]`)?.korvaneChart;
    if (!chart) return null;
    const o = chart.getOption();
    return {
      x: o.xAxis.map((a) => ({ name: a.name, min: a.min, max: a.max })),
      y: o.yAxis.map((a) => ({ name: a.name, type: a.type })),
      series: o.series.map((s) => {
        const { x, y } = o.dataset[s.datasetIndex].source;
        const data = x.slice(0, 41).map((v, i) => [v, y[i]]);
        return { name: s.name, points: x.length, data, lines: (s.markLine?.data ?? []).map((d) => d.name) };
      }),
      background: o.backgroundColor,
    };
  }, id);
}

async function waitForChart(app, id) {
  await app.page.waitForFunction((id) => document.querySelector(`[data-testid="chart-${id}"]`)?.korvaneChart, id);
}

// A pixel of the plot area of a chart for a data point, in page coordinates.
async function pagePoint(app, id, point) {
  return app.page.evaluate(
    ([id, point]) => {
      const box = document.querySelector(`[data-testid="chart-${id}"]`);
      const [x, y] = box.korvaneChart.convertToPixel({ seriesIndex: 0 }, point);
      const r = box.getBoundingClientRect();
      return { x: r.left + x, y: r.top + y };
    },
    [id, point],
  );
}

// Opens the chart's context menu inside its plot area and chooses the items of `path`.
async function menu(app, id, path) {
  const r = await app.page.locator(`[data-testid="chart-${id}"]`).boundingBox();
  await app.page.mouse.click(r.x + r.width * 0.6, r.y + r.height * 0.5, { button: 'right' });
  for (const [i, label] of path.entries()) {
    const exact = new RegExp(`^${label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
    const item = app.page
      .locator('.context-menu .menu-item')
      .filter({ has: app.page.locator('.menu-label', { hasText: exact }) });
    if (i < path.length - 1) await item.hover();
    else await item.click();
  }
}

const tooltip = (app) => app.page.locator('div[style*="z-index: 9000"]').last();

test('a file opened from the header draws its spectra and waveforms', async () => {
  const app = await openApp({ viewport: { width: 1280, height: 800 } });
  try {
    await app.page.getByText('Отворете FFT/ATFX/CSV/WAV файл за визуализация.').waitFor();
    app.dialogs.answer('open', files.pump);
    await app.page.getByRole('button', { name: 'Отвори файл' }).click();
    await waitForChart(app, SPECTRUM);
    await waitForChart(app, TIME);
    assert.deepEqual(app.dialogs.calls[0].options, {
      multiple: false,
      filters: [{ name: 'Korvane данни', extensions: ['fft', 'csv', 'txt', 'wav', 'rec', 'atfx'] }],
    });
    const spectrum = await chartModel(app, SPECTRUM);
    assert.deepEqual(spectrum.x, [{ name: 'Честота (Hz), Δf=1.25 Hz', min: 0, max: 497.5 }]);
    assert.deepEqual(spectrum.y, [{ name: 'Амплитуда [mm/s RMS]', type: 'value' }]);
    assert.deepEqual(
      spectrum.series.map((s) => [s.name, s.points]),
      [
        ['Channel 1', 399],
        ['Channel 2', 399],
      ],
    );
    assert.equal(spectrum.series[0].data[20][1].toFixed(6), (2.52 / Math.SQRT2).toFixed(6));
    const time = await chartModel(app, TIME);
    assert.equal(time.x[0].name, 'Време (ms)');
    assert.deepEqual(
      time.series.map((s) => s.points),
      [1024, 1024],
    );
    const headers = await app.page.locator('.chart-title').allTextContents();
    assert.deepEqual(headers, ['Waveform', 'Spectrum']);
    assert.match(await app.page.locator('.chart-source').first().textContent(), /^Pump-01 \| 05\.03\.2024 14:07:09$/);

    await app.page.getByRole('button', { name: 'Последни файлове' }).click();
    assert.equal(await app.page.locator('.recent-name').textContent(), 'Pump-01_A.fft');
    await look(app, 'opened');
    assert.deepEqual(app.alerts, []);
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test('Peak/RMS and Hz/RPM/orders change the axes and the drawn points', async () => {
  const app = await openApp({ args: [files.single], viewport: { width: 1000, height: 700 } });
  try {
    await waitForChart(app, SPECTRUM);
    await menu(app, SPECTRUM, ['Амплитуда', 'Peak']);
    let m = await chartModel(app, SPECTRUM);
    assert.equal(m.y[0].name, 'Амплитуда [mm/s Peak]');
    assert.equal(m.series[0].data[20][1].toFixed(6), '2.520000');

    // Orders need a running speed: the 1X row comes with the chart's rotation button.
    await app.page.getByRole('button', { name: 'Обороти и честотен анализ (1X)' }).click();
    await app.page.getByPlaceholder('RPM').fill('1500');
    await app.page.getByText('= 25.00 Hz').waitFor();
    await menu(app, SPECTRUM, ['Хоризонтална ос', 'Orders']);
    m = await chartModel(app, SPECTRUM);
    assert.equal(m.x[0].name, 'Orders (X), ΔOrder=0.05');
    assert.deepEqual(m.series[0].data[20], [1, 2.5199999809265137]);
    assert.deepEqual(m.series[0].lines.slice(0, 3), ['1X', '2X', '3X']);
    const second = await pagePoint(app, SPECTRUM, [2, 1.5]);
    await app.page.mouse.move(second.x, second.y);
    await app.page.locator('.marker-tip').waitFor();
    assert.equal(
      await app.page.locator('.marker-tip').innerText(),
      '2X: 2X (50.00 Hz)\n1X: 1X = 1500.0 rpm (25.000 Hz) (въведена)',
    );

    await menu(app, SPECTRUM, ['Хоризонтална ос', 'RPM']);
    m = await chartModel(app, SPECTRUM);
    assert.equal(m.x[0].name, 'Обороти (RPM), ΔRPM=75 RPM');
    assert.equal(m.series[0].data[20][0], 1500);
    await look(app, 'rpm');

    // Emptying the 1X entry takes the unit back from orders to Hz.
    await menu(app, SPECTRUM, ['Хоризонтална ос', 'Orders']);
    await app.page.getByPlaceholder('RPM').fill('');
    await app.page.waitForFunction(() => !document.body.textContent.includes('= 25.00 Hz'));
    m = await chartModel(app, SPECTRUM);
    assert.equal(m.x[0].name, 'Честота (Hz), Δf=1.25 Hz');
  } finally {
    await app.close();
  }
});

test('the peak cursor snaps to the peak and the relative cursor measures from its reference', async () => {
  const app = await openApp({ args: [files.single], viewport: { width: 1000, height: 700 } });
  try {
    await waitForChart(app, SPECTRUM);
    const peak = await pagePoint(app, SPECTRUM, [25, 0]);
    await app.page.mouse.move(peak.x + 5, peak.y - 60);
    await tooltip(app).waitFor();
    await app.page.waitForFunction(() =>
      [...document.querySelectorAll('div[style*="z-index: 9000"]')].some((d) => d.textContent.includes('25.000 Hz')),
    );
    assert.equal(await tooltip(app).innerText(), 'Честота: 25.000 Hz\nChannel 1: 1.78191 mm/s (RMS)');
    await look(app, 'peak-cursor');

    // The cursor keeps its reading when the pointer leaves the chart (the move handled and drawn).
    await app.page.mouse.move(5, 5);
    await settled(app);
    assert.match(await tooltip(app).innerText(), /25\.000 Hz/);

    await menu(app, SPECTRUM, ['Курсор', 'Относителен']);
    await app.page.mouse.click(peak.x, peak.y - 60);
    const second = await pagePoint(app, SPECTRUM, [50, 0]);
    await app.page.mouse.move(second.x, second.y - 60);
    await app.page.waitForFunction(() =>
      [...document.querySelectorAll('div[style*="z-index: 9000"]')].some((d) => d.textContent.includes('Frel')),
    );
    assert.match(
      await tooltip(app).innerText(),
      /^Честота: 50\.000 Hz\nChannel 1: [0-9.]+ mm\/s \(RMS\)\nFrel: 25 Hz$/,
    );
    const m = await chartModel(app, SPECTRUM);
    assert.deepEqual(m.series[0].lines, ['relative-cursor-reference']);
  } finally {
    await app.close();
  }
});

test('a kept cursor reads in the new unit after the horizontal axis changes, its tooltip inside its chart', async () => {
  const app = await openApp({ args: [files.single], viewport: { width: 1000, height: 700 } });
  try {
    await waitForChart(app, SPECTRUM);
    const box = await app.page.locator(`[data-testid="chart-${SPECTRUM}"]`).boundingBox();
    // The tooltips that show, each with whether it lies inside a chart's box.
    const shownTips = () =>
      app.page.evaluate(() => {
        const charts = [...document.querySelectorAll('[data-testid^="chart-"]')].map((e) => e.getBoundingClientRect());
        return [...document.querySelectorAll('.korvane-tooltip')]
          .filter(
            (e) =>
              getComputedStyle(e).display !== 'none' &&
              getComputedStyle(e).visibility !== 'hidden' &&
              e.innerText.trim(),
          )
          .map((e) => {
            const r = e.getBoundingClientRect();
            const inside = charts.some(
              (c) => r.left >= c.left && r.top >= c.top && r.right <= c.right && r.bottom <= c.bottom,
            );
            return { text: e.innerText, inside };
          });
      });
    // The cursor snapped where the menu is opened, kept as the pointer goes to the menu; the
    // unit chosen there.
    const switchTo = async (unit) => {
      const at = [box.x + box.width * 0.6, box.y + box.height * 0.5];
      await app.page.mouse.move(...at);
      await settled(app);
      const [before] = await shownTips();
      await app.page.mouse.click(...at, { button: 'right' });
      await app.page.locator('.context-menu .menu-item', { hasText: 'Хоризонтална ос' }).hover();
      await app.page
        .locator('.context-menu .menu-item')
        .filter({ has: app.page.locator('.menu-label', { hasText: new RegExp(`^${unit}$`) }) })
        .click();
      await settled(app);
      return { before: before.text.split('\n')[0], after: await shownTips() };
    };

    let r = await switchTo('RPM');
    const hz = Number(/^Честота: ([0-9.]+) Hz$/.exec(r.before)[1]);
    assert.equal(r.after.length, 1, JSON.stringify(r.after));
    assert.equal(r.after[0].text.split('\n')[0], `Обороти: ${(hz * 60).toFixed(3)} RPM`);
    assert.equal(r.after[0].inside, true);
    await look(app, 'kept-cursor-rpm');

    // Orders need a running speed: the 1X row takes height from the chart, then the unit changes.
    await app.page.getByRole('button', { name: 'Обороти и честотен анализ (1X)' }).click();
    await app.page.getByPlaceholder('RPM').fill('1500');
    await app.page.getByText('= 25.00 Hz').waitFor();
    await settled(app);
    assert.deepEqual(
      (await shownTips()).map((t) => t.inside),
      [true],
    );
    r = await switchTo('Orders');
    const rpm = Number(/^Обороти: ([0-9.]+) RPM$/.exec(r.before)[1]);
    assert.equal(r.after.length, 1, JSON.stringify(r.after));
    assert.equal(r.after[0].text.split('\n')[0], `Честота: ${(rpm / 60 / 25).toFixed(3)} X`);
    assert.equal(r.after[0].inside, true);
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test("after a zoom the cursor's readings on the axes leave no axis label shown in part", async () => {
  const app = await openApp({ args: [files.single], viewport: { width: 1000, height: 700 } });
  try {
    await waitForChart(app, SPECTRUM);
    const peak = await pagePoint(app, SPECTRUM, [25, 0]);
    await app.page.mouse.move(peak.x + 5, peak.y - 60);
    await app.page.waitForFunction(() =>
      [...document.querySelectorAll('div[style*="z-index: 9000"]')].some((d) => d.textContent.includes('25.000 Hz')),
    );
    await app.page.mouse.move(5, 5);
    await settled(app);
    // The zoom's first label, its start, right beside the kept cursor's reading at 25 Hz.
    const chart = app.page.locator(`[data-testid="chart-${SPECTRUM}"]`);
    await chart.evaluate((box) =>
      box.korvaneChart.dispatchAction({ type: 'dataZoom', startValue: 24.8, endValue: 40 }),
    );
    await settled(app);
    // The texts the chart draws: the axes' labels, and the readings on boxes of their own that
    // belong to no component of the chart (the axis pointers').
    const drawn = await chart.evaluate((box) => {
      const component = (el) => {
        for (let p = el; p; p = p.parent) if (p.__ecComponentInfo) return p.__ecComponentInfo.mainType;
        return null;
      };
      const shown = (el) => {
        for (let p = el; p; p = p.parent) if (p.ignore || p.invisible) return false;
        return true;
      };
      // Each text whose spans are drawn, with its whole box (its background's too).
      const texts = new Set();
      for (const el of box.korvaneChart.getZr().storage.getDisplayList(true))
        if (el.type === 'tspan' && el.parent?.type === 'text' && el.style.text?.trim() && shown(el))
          texts.add(el.parent);
      const labels = [];
      const readings = [];
      for (const el of texts) {
        const r = el.getBoundingRect().clone();
        r.applyTransform(el.getComputedTransform());
        const item = { text: el.style.text, left: r.x, top: r.y, right: r.x + r.width, bottom: r.y + r.height };
        if (component(el) === null && el.style.backgroundColor) readings.push(item);
        else if (['xAxis', 'yAxis'].includes(component(el))) labels.push(item);
      }
      return { labels, readings };
    });
    const meet = (a, b) =>
      a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    assert.ok(
      drawn.readings.some((r) => r.text === '25'),
      JSON.stringify(drawn.readings),
    );
    assert.deepEqual(
      drawn.labels.filter((l) => drawn.readings.some((r) => meet(l, r))),
      [],
    );
    // What the reading covered is left out whole; the labels clear of it stay.
    const xLabels = drawn.labels.filter(
      (l) => /^[0-9.]+$/.test(l.text) && l.top > drawn.readings.find((r) => r.text === '25').top - 1,
    );
    assert.ok(!xLabels.some((l) => l.text === '24.8') && xLabels.some((l) => l.text === '30'), JSON.stringify(xLabels));
    await look(app, 'zoom-reading');
  } finally {
    await app.close();
  }
});

test('with the box zoom on, a right-click only opens the menu: no box follows the pointer, no click zooms', async () => {
  const app = await openApp({ args: [files.single], viewport: { width: 1000, height: 700 } });
  try {
    await waitForChart(app, SPECTRUM);
    const chart = app.page.locator(`[data-testid="chart-${SPECTRUM}"]`);
    const zoomWindow = () =>
      chart.evaluate((box) => box.korvaneChart.getOption().dataZoom.map((z) => [z.start, z.end]));
    // The box zoom tool of the toolbox, and one box zoom with it.
    const tool = await chart.evaluate((box) => {
      const icon = box.korvaneChart
        .getZr()
        .storage.getDisplayList(true)
        .find((e) => e.__title === 'Увеличи');
      const rect = icon.getBoundingRect().clone();
      rect.applyTransform(icon.getComputedTransform());
      const r = box.getBoundingClientRect();
      return { x: r.left + rect.x + rect.width / 2, y: r.top + rect.y + rect.height / 2 };
    });
    await app.page.mouse.click(tool.x, tool.y);
    const r = await chart.boundingBox();
    const at = (fx, fy) => [r.x + r.width * fx, r.y + r.height * fy];
    await app.page.mouse.move(...at(0.3, 0.5));
    await app.page.mouse.down();
    await app.page.mouse.move(...at(0.6, 0.5), { steps: 5 });
    await app.page.mouse.up();
    await settled(app);
    const zoomed = await zoomWindow();
    assert.notDeepEqual(zoomed, [
      [0, 100],
      [0, 100],
    ]);
    await app.page.mouse.move(...at(0.45, 0.55));
    await settled(app);
    const before = readPng(await chart.screenshot());

    // A right-click elsewhere opens the menu; a click on its layer closes it, and the pointer
    // back where it was finds the chart as it was; the next click on the chart zooms nothing.
    await app.page.mouse.click(...at(0.7, 0.5), { button: 'right' });
    await app.page.locator('.context-menu').waitFor();
    await app.page.mouse.move(...at(0.45, 0.55), { steps: 5 });
    await app.page.mouse.click(...at(0.45, 0.55));
    await app.page.locator('.context-menu').waitFor({ state: 'detached' });
    await app.page.mouse.move(...at(0.55, 0.6), { steps: 5 });
    await app.page.mouse.move(...at(0.45, 0.55), { steps: 5 });
    await settled(app);
    const after = readPng(await chart.screenshot());
    let differing = 0;
    for (let y = 0; y < before.height; y++)
      for (let x = 0; x < before.width; x++)
        if (before.pixel(x, y).some((v, i) => v !== after.pixel(x, y)[i])) differing++;
    assert.equal(differing, 0);
    await app.page.mouse.click(...at(0.45, 0.55));
    await settled(app);
    assert.deepEqual(await zoomWindow(), zoomed);
  } finally {
    await app.close();
  }
});

test('the chart image saves as a PNG file through the save dialog and copies to the clipboard', async () => {
  const app = await openApp({ args: [files.single] });
  try {
    await waitForChart(app, SPECTRUM);
    const png = join(dir, 'saved chart.png');
    app.dialogs.answer('save', png);
    await menu(app, SPECTRUM, ['Запиши графиката']);
    const bytes = await wholePng(png);
    // The proposed name in the folder of the measurement.
    assert.deepEqual(app.dialogs.calls[0], {
      kind: 'save',
      options: {
        defaultPath: join(dir, 'single_Channel 1_RMS.png'),
        filters: [{ name: 'PNG изображение', extensions: ['png'] }],
      },
    });
    // At least 1200 × 600 of the chart's own layout, at pixel ratio 2.
    const box = await app.page
      .locator(`[data-testid="chart-${SPECTRUM}"]`)
      .evaluate((b) => [b.clientWidth, b.clientHeight]);
    const image = readPng(bytes);
    assert.deepEqual([image.width, image.height], [Math.max(box[0], 1200) * 2, Math.max(box[1], 600) * 2]);

    await app.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: 'http://localhost' });
    await menu(app, SPECTRUM, ['Копирай графиката']);
    const copied = await app.page.evaluate(async () => {
      // Until the image is there, for at most a hang guard of 300 s.
      for (const end = Date.now() + 300000; Date.now() < end;) {
        const items = await navigator.clipboard.read().catch(() => []);
        const png = items.find((item) => item.types.includes('image/png'));
        if (png) return [...new Uint8Array(await (await png.getType('image/png')).arrayBuffer()).subarray(1, 4)];
        await new Promise((r) => setTimeout(r, 50));
      }
      return null;
    });
    assert.deepEqual(copied, [0x50, 0x4e, 0x47]);
    assert.deepEqual(app.alerts, []);
  } finally {
    await app.close();
  }
});

test('a drop opens its first file; failures show the message; only the newest open applies', async () => {
  const app = await openApp();
  try {
    await app.page.getByText('Отворете FFT/ATFX/CSV/WAV файл за визуализация.').waitFor();
    await app.dropFiles([files.pump, files.single]);
    await waitForChart(app, TIME);
    assert.match(await app.page.locator('.chart-source').first().textContent(), /^Pump-01 /);

    await app.dropFiles(['/data/archive.tar.gz']);
    await app.page.waitForFunction(() => true);
    await until(() => app.alerts.length > 0, 'the alert');
    assert.deepEqual(app.alerts, ['Възникна грешка при отварянето на файла.\n\nError: Неподдържан файлов формат: .gz']);
    assert.match(await app.page.locator('.chart-source').first().textContent(), /^Pump-01 /);

    // An older open whose reply comes late is dropped: the newer file stays.
    await app.page.evaluate((slow) => {
      const handler = window.webkit.messageHandlers.korvane;
      const post = handler.postMessage.bind(handler);
      handler.postMessage = async (message) => {
        const reply = await post(message);
        if (message.cmd === 'read_txv_fft' && JSON.parse(message.args).filePath === slow) {
          // Held back until the newer file shows, so that it is surely the later reply.
          await new Promise(function wait(r) {
            if (document.querySelector('.chart-source')?.textContent.startsWith('single ')) r();
            else requestAnimationFrame(() => wait(r));
          });
          window.__lateReplies = (window.__lateReplies ?? 0) + 1;
        }
        return reply;
      };
    }, files.pump);
    await app.dropFiles([files.pump]);
    await app.dropFiles([files.single]);
    // Once the newer file shows and the older open's late reply has reached the page, and the page
    // has had two frames since.
    await app.page.waitForFunction(
      () => window.__lateReplies === 1 && document.querySelector('.chart-source')?.textContent.startsWith('single '),
    );
    await settled(app);
    assert.deepEqual(await app.page.locator('.chart-source').allTextContents(), ['single | 05.03.2024 14:07:09']);
    await app.page.getByRole('button', { name: 'Последни файлове' }).click();
    assert.deepEqual(await app.page.locator('.recent-name').allTextContents(), ['single.fft', 'Pump-01_A.fft']);
  } finally {
    await app.close();
  }
});

test('a view that fails says what failed in its place; the page goes on, also for the file chosen again', async () => {
  const app = await openApp({ viewport: { width: 1000, height: 700 } });
  try {
    await app.page.getByText('Отворете FFT/ATFX/CSV/WAV файл за визуализация.').waitFor();
    // While window.__broken is set, the spectra of the file come without their x values, which
    // the spectrum chart cannot draw.
    await app.page.evaluate(() => {
      window.__broken = true;
      const handler = window.webkit.messageHandlers.korvane;
      const post = handler.postMessage.bind(handler);
      handler.postMessage = async (message) => {
        const reply = await post(message);
        if (message.cmd !== 'read_txv_fft' || !window.__broken) return reply;
        const m = JSON.parse(reply);
        for (const c of m.channels) if (c.dataType === 'spectrum') c.x = null;
        return JSON.stringify(m);
      };
    });
    const failed = app.page.getByRole('alert');
    const reads = () => app.commands.filter((c) => c === 'read_txv_fft').length;
    const fromRecentFiles = async () => {
      const before = reads();
      await app.page.getByRole('button', { name: 'Последни файлове' }).click();
      await app.page.locator('.recent-name', { hasText: 'Pump-01_A.fft' }).click();
      await until(() => reads() > before, 'the file read again');
      await settled(app);
    };
    app.dialogs.answer('open', files.pump);
    await app.page.getByRole('button', { name: 'Отвори файл' }).click();
    await failed.waitFor();
    assert.match(await failed.innerText(), /^Spectrum: Тази част от програмата спря поради грешка\. Error: \S/);
    // The waveforms draw beside it, and the header still opens files.
    await waitForChart(app, TIME);
    await look(app, 'view-failed');
    await fromRecentFiles();
    assert.equal(await failed.count(), 1);
    await waitForChart(app, TIME);

    // The same file, readable again, chosen from the recent files: its spectrum chart draws.
    await app.page.evaluate(() => (window.__broken = false));
    await fromRecentFiles();
    await waitForChart(app, SPECTRUM);
    assert.equal(await failed.count(), 0);
    assert.deepEqual(app.alerts, []);
  } finally {
    await app.close();
  }
});

test('a plain CSV spectrum, refused as RUCD, opens as one spectrum with its 0 Hz line', async () => {
  const csv = join(dir, 'Plain spectrum.csv');
  writeFileSync(csv, '1.0,0.5\n2.0,0.25\n3.0,1.5\n');
  const app = await openApp({ args: [] });
  try {
    await app.page.getByText('Отворете FFT/ATFX/CSV/WAV файл за визуализация.').waitFor();
    await app.dropFiles([csv]);
    await waitForChart(app, 'ch1');
    const m = await chartModel(app, 'ch1');
    assert.deepEqual(
      m.series.map((s) => [s.name, s.points]),
      [['Channel 1', 4]],
    );
    assert.deepEqual(m.series[0].data, [
      [0, 0],
      [1, 0.5 / Math.SQRT2],
      [2, 0.25 / Math.SQRT2],
      [3, 1.5 / Math.SQRT2],
    ]);
    assert.equal(await app.page.locator('.chart-source').textContent(), 'Plain spectrum');
    assert.deepEqual(app.alerts, []);
  } finally {
    await app.close();
  }
});

test('settings survive a reload; the language switch changes the texts', async () => {
  const profileDir = mkdtempSync(join(tmpdir(), 'korvane-profile-'));
  try {
    let app = await openApp({ profileDir, args: [files.single] });
    await waitForChart(app, SPECTRUM);
    await menu(app, SPECTRUM, ['Амплитуда', 'Peak']);
    await app.page.getByRole('button', { name: 'Език на интерфейса' }).click();
    await app.page.getByRole('menuitemradio', { name: 'English' }).click();
    await app.page.getByRole('button', { name: 'Open file' }).waitFor();
    assert.equal(
      await app.page
        .locator('.no-file, .chart-view')
        .first()
        .evaluate(() => document.documentElement.lang),
      'en',
    );
    assert.equal((await chartModel(app, SPECTRUM)).x[0].name, 'Frequency (Hz), Δf=1.25 Hz');
    await app.page.getByRole('button', { name: 'Theme' }).click();
    await app.page.getByRole('menuitemradio', { name: '☾ Dark' }).click();
    await look(app, 'english-dark');
    await app.close();

    app = await openApp({ profileDir });
    try {
      await app.page.getByRole('button', { name: 'Open file' }).waitFor();
      assert.equal(await app.page.evaluate(() => document.documentElement.dataset.theme), 'dark');
      const stored = await app.page.evaluate(() =>
        Object.fromEntries(
          Object.keys(localStorage)
            .sort()
            .map((k) => [k, localStorage.getItem(k)]),
        ),
      );
      assert.equal(stored['korvane.language'], 'en');
      assert.equal(stored['korvane.themeMode'], 'dark');
      assert.equal(stored['korvane.displayAmplitudeType'], 'Peak');
      assert.deepEqual(
        JSON.parse(stored['korvane.recentFiles']).map((e) => e.name),
        ['single.fft'],
      );
      await app.page.getByRole('button', { name: 'Recent files' }).click();
      await app.page.getByRole('menuitem', { name: /single\.fft/ }).click();
      await waitForChart(app, SPECTRUM);
      assert.equal((await chartModel(app, SPECTRUM)).y[0].name, 'Amplitude [mm/s Peak]');
    } finally {
      await app.close();
    }
  } finally {
    rmSync(profileDir, { recursive: true, force: true });
  }
});

test('a language whose table cannot be loaded falls back to Bulgarian', async () => {
  const app = await openApp();
  try {
    await app.page.route('**/assets/en-*.js', (route) => route.abort());
    await app.page.getByRole('button', { name: 'Език на интерфейса' }).click();
    await app.page.getByRole('menuitemradio', { name: 'English' }).click();
    await app.page.waitForFunction(
      () => localStorage.getItem('korvane.language') === 'bg' && document.documentElement.lang === 'bg',
    );
    assert.equal(await app.page.getByRole('button', { name: 'Отвори файл' }).count(), 1);
    assert.ok(
      app.consoleErrors.some((e) => e.startsWith('Failed to load interface language:')),
      app.consoleErrors.join('\n'),
    );
  } finally {
    await app.close();
  }
});

test('with the system theme the page and its charts follow the system colour scheme', async () => {
  const app = await openApp({ args: [files.single] });
  try {
    await waitForChart(app, SPECTRUM);
    assert.equal(await app.page.evaluate(() => document.documentElement.dataset.theme), 'light');
    assert.equal((await chartModel(app, SPECTRUM)).background, '#ffffff');
    await app.page.emulateMedia({ colorScheme: 'dark' });
    await app.page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    await app.page.waitForFunction(
      (id) =>
        document.querySelector(`[data-testid="chart-${id}"]`)?.korvaneChart?.getOption().backgroundColor === '#252b32',
      SPECTRUM,
    );
    assert.equal(
      await app.page.evaluate(() => getComputedStyle(document.querySelector('.app')).backgroundColor),
      'rgb(32, 37, 43)',
    );
    await look(app, 'system-dark');
  } finally {
    await app.close();
  }
});

test('texts from files stay text: a file named as markup injects nothing', async () => {
  const app = await openApp({ args: [files.markup] });
  try {
    await waitForChart(app, SPECTRUM);
    assert.equal(
      await app.page.locator('.chart-source').textContent(),
      '<img src=x onerror=alert(1)> | 05.03.2024 14:07:09',
    );
    await app.page.locator('.language-button').click({ button: 'right' });
    assert.equal(await app.page.locator('.file-info-name').textContent(), '<img src=x onerror=alert(1)>.fft');
    assert.equal(await app.page.locator('img').count(), 0);
    await settled(app);
    assert.deepEqual(app.alerts, []);
  } finally {
    await app.close();
  }
});
