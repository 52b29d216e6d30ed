// The RUCD view on a generated run-up (korvane-fixture rucd-runup: Runup-01.csv + .wav, channel 1
// a single-degree-of-freedom response at 25 Hz with ζ 0.02, in mm/s) through the real back end:
// the Bode and Nyquist charts of the components 1X–4X, the phase display, the resonance panel, the
// circle fit and its markers, a measurement whose quantity is unknown, and both themes.
// KORVANE_SCREENSHOTS=DIR keeps a screenshot of each look.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, writeFixture } from '../lib/harness.mjs';

let dir;
let files;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'korvane-rucd-'));
  writeFixture('rucd-runup', dir);
  files = { csv: join(dir, 'Runup-01.csv'), wav: join(dir, 'Runup-01.wav'), noWav: join(dir, 'NoWav-01.csv') };
});
after(() => rmSync(dir, { recursive: true, force: true }));

const CHART = { bode: 'rucd-chart-bode', nyquist: 'rucd-chart-nyquist', circleFit: 'rucd-chart-circle-fit' };

async function look(app, name) {
  const out = process.env.KORVANE_SCREENSHOTS;
  if (out) await app.page.screenshot({ path: join(out, `rucd-${name}.png`) });
}

async function openRucd(app, path) {
  await app.page.locator('.no-file').waitFor();
  await app.dropFiles([path]);
  await waitForChart(app, 'bode');
}

function waitForChart(app, kind) {
  return app.page.waitForFunction((id) => document.querySelector(`[data-testid="${id}"]`)?.korvaneChart, CHART[kind]);
}

// The parts of a chart's model the tests compare.
function chartModel(app, kind) {
  return app.page.evaluate((id) => {
    const chart = document.querySelector(`[data-testid="${id}"]`)?.korvaneChart;
    if (!chart || chart.isDisposed()) return null;
    const o = chart.getOption();
    return {
      title: o.title[0].text,
      legend: o.legend[0].data,
      x: o.xAxis.map((a) => ({ name: a.name ?? '', min: a.min, max: a.max })),
      y: o.yAxis.map((a) => ({ name: a.name, min: a.min, max: a.max })),
      // series removed by a later option leave empty places
      series: o.series.filter(Boolean).map((s) => ({
        id: s.id,
        name: s.name,
        data: s.data.map((d) => (Array.isArray(d) ? d : d.value)),
        sizes: s.data.map((d) => (Array.isArray(d) ? null : d.symbolSize)),
        line: s.markLine?.data?.map((d) => d.xAxis),
      })),
      background: o.backgroundColor,
    };
  }, CHART[kind]);
}

// The speed of the largest amplitude of a series of [rpm, amplitude] points.
const speedOfPeak = (s) => s.data.reduce((best, p) => (p[1] > best[1] ? p : best))[0];

async function button(app, name) {
  await app.page.getByRole('button', { name, exact: true }).click();
}

const text = (app, testId) => app.page.getByTestId(testId).innerText();

test('a RUCD pair shows the Bode chart of every channel for each component', async () => {
  const app = await openApp({ viewport: { width: 1280, height: 800 } });
  try {
    app.dialogs.answer('open', files.csv);
    await app.page.getByRole('button', { name: 'Отвори файл' }).click();
    await waitForChart(app, 'bode');
    assert.equal(await text(app, 'rucd-parameter'), 'Velocity • mm/s • Peak');
    let m = await chartModel(app, 'bode');
    assert.equal(m.title, 'Боде – 1X');
    assert.deepEqual(m.legend, ['Channel 1', 'Channel 2']);
    assert.deepEqual(
      m.series.map((s) => [s.id, s.data.length]),
      [
        ['bode-amplitude-ch1-1', 121],
        ['bode-phase-ch1-1', 121],
        ['bode-amplitude-ch2-1', 121],
        ['bode-phase-ch2-1', 121],
      ],
    );
    assert.deepEqual(
      m.x.map((a) => a.name),
      ['', 'Обороти (RPM)'],
    );
    assert.deepEqual(m.y, [
      { name: 'Амплитуда [mm/s Peak]', min: undefined, max: undefined },
      { name: 'Фаза [°]', min: -180, max: 180 },
    ]);
    // At resonance the velocity is level ÷ 2ζ = 10 mm/s, in phase with the force.
    const [amplitude1, phase1] = m.series;
    assert.equal(speedOfPeak(amplitude1), 1500);
    assert.deepEqual(
      amplitude1.data[60].map((v) => +v.toFixed(9)),
      [1500, 10],
    );
    assert.equal(Math.abs(phase1.data[60][1]) < 1e-9, true);
    assert.deepEqual(
      m.series.map((s) => s.data[0][0]),
      [600, 600, 600, 600],
    );

    // Order N sees the response at N × the speed: the 2X resonance lies at 750 RPM.
    await button(app, '2X');
    m = await chartModel(app, 'bode');
    assert.equal(m.title, 'Боде – 2X');
    assert.equal(m.series[0].id, 'bode-amplitude-ch1-2');
    assert.equal(speedOfPeak(m.series[0]), 750);
    assert.equal(await app.page.getByRole('button', { name: '2X' }).getAttribute('aria-pressed'), 'true');

    // The tooltip at the pointer: the nearest row's speed, each channel's amplitude and phase.
    await button(app, '1X');
    const box = await app.page.getByTestId(CHART.bode).boundingBox();
    const px = await app.page.evaluate(
      (id) =>
        document
          .querySelector(`[data-testid="${id}"]`)
          .korvaneChart.convertToPixel({ xAxisIndex: 0, yAxisIndex: 0 }, [1503, 9]),
      CHART.bode,
    );
    await app.page.mouse.move(box.x + px[0], box.y + px[1]);
    const tip = app.page.locator(`[data-testid="${CHART.bode}"] div`).filter({ hasText: /^RPM:/ }).last();
    await tip.waitFor();
    assert.equal(
      (await tip.innerText()).replace(/\u00a0/g, '_'),
      'RPM: 1500 | 25.00 Hz\nChannel 1__10.000\nChannel 2__0.316\nФаза\nChannel 1__0.000\nChannel 2__80.906',
    );
    await look(app, 'bode');
    assert.deepEqual(app.alerts, []);
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test('the phase axis switches between ±180 and 0…360 and starts signed again on return', async () => {
  const app = await openApp({ viewport: { width: 1100, height: 760 } });
  try {
    await openRucd(app, files.wav);
    await button(app, '2X');
    const label = async () => {
      const box = await app.page.getByTestId(CHART.bode).boundingBox();
      const px = await app.page.evaluate(
        (id) =>
          document
            .querySelector(`[data-testid="${id}"]`)
            .korvaneChart.convertToPixel({ xAxisIndex: 1, yAxisIndex: 1 }, [600, 0]),
        CHART.bode,
      );
      // the label of the 0° tick, left of the plot
      return { x: box.x + px[0] - 12, y: box.y + px[1] };
    };
    const p = await label();
    await app.page.mouse.dblclick(p.x, p.y);
    await app.page.waitForFunction(
      (id) => document.querySelector(`[data-testid="${id}"]`).dataset.phaseMode === 'full',
      CHART.bode,
    );
    let m = await chartModel(app, 'bode');
    assert.deepEqual([m.y[1].min, m.y[1].max], [0, 360]);
    assert.equal(
      m.series[1].data.every((d) => d[1] >= 0 && d[1] < 360),
      true,
    );
    // changing the component keeps the display
    await button(app, '3X');
    assert.deepEqual([(await chartModel(app, 'bode')).y[1].min], [0]);
    await button(app, 'Найквист');
    await waitForChart(app, 'nyquist');
    await button(app, 'Боде');
    await waitForChart(app, 'bode');
    m = await chartModel(app, 'bode');
    assert.deepEqual([m.y[1].min, m.y[1].max, m.title], [-180, 180, 'Боде – 3X']);
  } finally {
    await app.close();
  }
});

test('the Nyquist chart keeps one scale on both axes', async () => {
  const app = await openApp({ viewport: { width: 1100, height: 760 } });
  try {
    await openRucd(app, files.csv);
    await button(app, 'Найквист');
    await waitForChart(app, 'nyquist');
    const m = await chartModel(app, 'nyquist');
    assert.equal(m.title, 'Найквист – 1X');
    assert.deepEqual(
      m.series.map((s) => [s.id, s.data.length]),
      [
        ['nyquist-ch1-1', 121],
        ['nyquist-ch2-1', 121],
      ],
    );
    // points in speed order: [re, im, rpm, amplitude, signed phase, row]
    assert.deepEqual(
      m.series[0].data[60].map((v) => +v.toFixed(9)),
      [10, 0, 1500, 10, 0, 60],
    );
    // the response circle of channel 1 reaches from −5 to 10 mm/s: step 2, range −6 … 12
    assert.deepEqual(m.x, [{ name: 'Реална част [mm/s]', min: -6, max: 12 }]);
    assert.deepEqual(m.y, [{ name: 'Имагинерна част [mm/s]', min: -6, max: 12 }]);
    const side = await app.page.getByTestId(CHART.nyquist).boundingBox();
    assert.equal(Math.round(side.width), Math.round(side.height));
    await look(app, 'nyquist');
  } finally {
    await app.close();
  }
});

test('the resonance analysis finds the peak, rates it and fits the circle', async () => {
  const app = await openApp({ viewport: { width: 1280, height: 800 } });
  try {
    await openRucd(app, files.csv);
    await button(app, 'Анализ на резонанс');
    const panel = app.page.getByTestId('rucd-resonance-panel');
    await panel.waitFor();
    const [channelSelect, peakSelect, pointSelect] = await panel.locator('select').all();
    assert.deepEqual(await channelSelect.locator('option').allTextContents(), ['Channel 1', 'Channel 2']);
    assert.deepEqual(await peakSelect.locator('option').allTextContents(), ['1500 RPM | 25.00 Hz']);
    assert.equal(await text(app, 'rucd-selected-peak'), '1500 RPM | 25.00 Hz\nАмплитуда: 10.000 mm/s Peak');
    assert.equal(
      await text(app, 'rucd-assessment'),
      'Достоверност за резонанс: Висока (87/100)\nΔφ: 90°\nМонотонност на фазата: 100%\n' +
        'Макс. промяна на фазата: 1500 RPM | 25.00 Hz\nCircle Fit се препоръчва за този пик.',
    );
    // the markers of the open panel on the Bode chart, without a fit yet
    let bode = await chartModel(app, 'bode');
    assert.deepEqual(
      bode.series.slice(4).map((s) => [s.name, s.data]),
      [
        ['Измерен пик', [[1500, 10]]],
        ['Макс. промяна на фазата', [[1500, 0]]],
      ],
    );

    await button(app, 'Изчисли');
    await waitForChart(app, 'circleFit');
    assert.equal(
      await text(app, 'rucd-fit-result'),
      'Резонанс: 1498.7 RPM | 24.98 Hz\nРезонансна амплитуда: 9.991 mm/s Peak\nФаза при резонанс: 2.3°\n' +
        'Оценено затихване ζ: 2.04% | Q = 24.52\nГрешка на апроксимацията: 0.00% • Отлична апроксимация\n' +
        'Съвпадение Circle Fit ↔ dφ/df: 99.9%',
    );
    const fit = await chartModel(app, 'circleFit');
    assert.equal(fit.title, 'Circle Fit – Channel 1 / 1X');
    assert.deepEqual(fit.legend, ['Измерени данни', 'Точки', 'Апроксимиран кръг', 'Резонанс']);
    assert.deepEqual(
      fit.series.map((s) => [s.id, s.data.length]),
      [
        ['circle-fit-all-data', 121],
        ['circle-fit-selected-points', 5],
        ['circle-fit-circle', 181],
        ['circle-fit-resonance', 1],
        ['circle-fit-center', 1],
      ],
    );
    assert.deepEqual(
      fit.series[3].data[0].slice(2).map((v) => +v.toFixed(1)),
      [1498.7, 25],
    );
    await look(app, 'circle-fit');

    // With the fit: the resonance on the Bode chart, and on the Nyquist chart one marker, since
    // the fit and the steepest phase agree.
    await button(app, 'Боде');
    await waitForChart(app, 'bode');
    bode = await chartModel(app, 'bode');
    assert.deepEqual(
      bode.series.slice(4).map((s) => s.name),
      ['Измерен пик', 'Circle Fit', 'Макс. промяна на фазата'],
    );
    assert.equal(+bode.series[5].line[0].toFixed(1), 1498.7);
    await look(app, 'bode-markers');
    await button(app, 'Найквист');
    await waitForChart(app, 'nyquist');
    let nyquist = await chartModel(app, 'nyquist');
    assert.deepEqual(
      nyquist.series.map((s) => s.id),
      ['nyquist-ch1-1', 'nyquist-circlefit-phase-slope-ch1-1', 'nyquist-ch2-1'],
    );
    assert.equal(nyquist.series[0].sizes[60], 11);
    await look(app, 'nyquist-markers');

    // Closing the panel hides the markers.
    await button(app, 'Анализ на резонанс');
    await app.page.waitForFunction(
      (id) =>
        document.querySelector(`[data-testid="${id}"]`).korvaneChart.getOption().series.filter(Boolean).length === 2,
      CHART.nyquist,
    );
    nyquist = await chartModel(app, 'nyquist');
    assert.deepEqual(
      nyquist.series.map((s) => s.sizes[60]),
      [null, null],
    );

    // Another point count drops the fit until "Calculate" again.
    await button(app, 'Анализ на резонанс');
    await pointSelect.selectOption('11');
    assert.equal(
      await panel.locator('[data-step="fit"] .rucd-muted').innerText(),
      'Изберете пик и стартирайте Circle Fit.',
    );
    await button(app, 'Изчисли');
    await waitForChart(app, 'circleFit');
    assert.match(await text(app, 'rucd-fit-result'), /\nГрешка на апроксимацията: 0\.01% • Отлична апроксимация\n/);
    assert.equal((await chartModel(app, 'circleFit')).series[1].data.length, 11);

    // Another component selects its lowest candidate and drops the fit: the chart shows the hint.
    await button(app, '2X');
    await app.page.getByText('Отворете „Анализ на резонанс“, изберете пик и натиснете „Изчисли“.').waitFor();
    assert.deepEqual(await peakSelect.locator('option').allTextContents(), ['750 RPM | 12.50 Hz']);
    // The second channel has its own peak.
    await channelSelect.selectOption('1');
    assert.deepEqual(await peakSelect.locator('option').allTextContents(), ['1020 RPM | 17.00 Hz']);
    assert.deepEqual(app.alerts, []);
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test('in English and dark, with numbers written as the axes write them (no digit grouping)', async () => {
  const app = await openApp({ viewport: { width: 1280, height: 800 }, colorScheme: 'dark' });
  try {
    await app.page.getByRole('button', { name: 'Език на интерфейса' }).click();
    await app.page.getByRole('menuitemradio', { name: 'English' }).click();
    await app.page.getByRole('button', { name: 'Open file' }).waitFor();
    await openRucd(app, files.csv);
    assert.equal(await app.page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    assert.equal((await chartModel(app, 'bode')).background, '#252b32');
    await button(app, 'Resonance analysis');
    assert.deepEqual(
      await app.page.getByTestId('rucd-resonance-panel').locator('select').nth(1).locator('option').allTextContents(),
      ['1500 RPM | 25.00 Hz'],
    );
    await button(app, 'Calculate');
    await waitForChart(app, 'circleFit');
    assert.match(await text(app, 'rucd-fit-result'), /^Resonance: 1498\.7 RPM \| 24\.98 Hz\n/);
    assert.equal((await chartModel(app, 'circleFit')).background, '#252b32');
    await look(app, 'english-dark-circle-fit');
    await button(app, 'Bode');
    await waitForChart(app, 'bode');
    await look(app, 'english-dark-bode');
    // the page theme switched back to light: the chart is built anew in the light theme
    await app.page.emulateMedia({ colorScheme: 'light' });
    await app.page.waitForFunction(
      (id) => document.querySelector(`[data-testid="${id}"]`)?.korvaneChart?.getOption().backgroundColor === '#ffffff',
      CHART.bode,
    );
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test('without the WAV the quantity is unknown: the charts work, the circle fit is not offered', async () => {
  const app = await openApp({ viewport: { width: 1100, height: 760 } });
  try {
    await openRucd(app, files.noWav);
    assert.equal(await text(app, 'rucd-parameter'), 'Unknown • instrument units • Peak');
    assert.equal((await chartModel(app, 'bode')).y[0].name, 'Амплитуда [Peak]');
    await button(app, 'Найквист');
    await waitForChart(app, 'nyquist');
    const m = await chartModel(app, 'nyquist');
    assert.deepEqual(
      [m.x[0].name, m.y[0].name],
      ['Реална част [instrument units]', 'Имагинерна част [instrument units]'],
    );
    await button(app, 'Анализ на резонанс');
    await button(app, 'Изчисли');
    await app.page
      .getByText('Физичният параметър не е разпознат и RUCD Circle Fit не може да бъде изчислен.')
      .waitFor();
    assert.equal(await app.page.getByTestId(CHART.circleFit).count(), 0);
    assert.equal(await app.page.getByTestId('rucd-fit-result').count(), 0);
    await look(app, 'unknown-quantity');
  } finally {
    await app.close();
  }
});
