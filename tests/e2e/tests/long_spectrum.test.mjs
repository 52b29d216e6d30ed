// A plain spectrum CSV of 2,000,000 lines (written once for the file) through the real back end:
// it opens and draws from its display series (a min–max envelope of the range in view, made again
// on zoom, every spike kept) while the cursor reads the whole series, its frequency analysis runs,
// and its chart image and report are saved.
// KORVANE_SCREENSHOTS=DIR keeps a screenshot of each look.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, settled, until } from '../lib/harness.mjs';
import { readPng, wholePng } from '../lib/png.mjs';

const LINES = 2_000_000;
// 0.005 Hz a line (0 … 9999.995 Hz); a faint ripple with a peak of 2.5 every 200 Hz, from 35 Hz.
const PEAKS = 50;
const amplitude = (i) => (i % 40_000 === 7_000 ? 2.5 : 0.01 + 0.001 * Math.sin(i * 0.37));

let dir;
let csv;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'korvane-long-'));
  csv = join(dir, 'Long spectrum.csv');
  const lines = ['Frequency;Amplitude'];
  for (let i = 0; i < LINES; i++) lines.push(`${(i * 0.005).toFixed(3)};${amplitude(i).toFixed(6)}`);
  writeFileSync(csv, lines.join('\n') + '\n');
});
after(() => rmSync(dir, { recursive: true, force: true }));

async function look(app, name) {
  const out = process.env.KORVANE_SCREENSHOTS;
  if (out) await app.page.screenshot({ path: join(out, `${name}.png`) });
}

// The runs of columns in which the chart's row at `value` holds a pixel of the line's colour.
async function lineCrossings(app, value) {
  const chart = app.page.locator('[data-testid="chart-ch1"]');
  const row = await chart.evaluate(
    (box, v) => Math.round(box.korvaneChart.convertToPixel({ seriesIndex: 0 }, [0, v])[1]),
    value,
  );
  const image = readPng(await chart.screenshot());
  const blue = ([r, g, b]) => b > 150 && b - r > 60;
  let runs = 0;
  for (let x = 1; x < image.width; x++) if (blue(image.pixel(x, row)) && !blue(image.pixel(x - 1, row))) runs++;
  return runs;
}

test('a spectrum of 2,000,000 lines opens, draws, is analysed and its image and report are saved', async () => {
  const app = await openApp({ viewport: { width: 1280, height: 900 } });
  try {
    await app.page.getByText('Отворете FFT/ATFX/CSV/WAV файл за визуализация.').waitFor();
    app.dialogs.answer('open', csv);
    await app.page.getByRole('button', { name: 'Отвори файл' }).click();
    // Its chart, or the message of a view that failed.
    await app.page.waitForFunction(
      () =>
        document.querySelector('[data-testid="chart-ch1"]')?.korvaneChart || document.querySelector('[role="alert"]'),
    );
    await settled(app);
    assert.deepEqual(await app.page.getByRole('alert').allInnerTexts(), []);
    const chart = app.page.locator('[data-testid="chart-ch1"]');
    // The drawn points between `low` and `high` Hz, and those in all, the first and the last.
    const drawn = (low = 0, high = Infinity) =>
      chart.evaluate(
        (box, [lo, hi]) => {
          const o = box.korvaneChart.getOption();
          const x = o.dataset[0].source.x;
          return {
            points: x.length,
            inRange: x.filter((v) => v >= lo && v <= hi).length,
            ends: [x[0], x.at(-1)],
            max: o.xAxis[0].max,
          };
        },
        [low, high],
      );
    const whole = await drawn();
    assert.ok(whole.points > 10_000 && whole.points <= 20_000 + 2 * 1_000 + 2, `${whole.points} points drawn`);
    assert.deepEqual([whole.ends, whole.max], [[0, 9999.995], 9999.995]);
    // Every peak is drawn, thinned to the pixels as the line is.
    assert.equal(await lineCrossings(app, 1), PEAKS);
    await look(app, 'long-spectrum');

    // The peak cursor reads the peak at 35 Hz from the whole series.
    const at = async (hz, value) => {
      const [x, y] = await chart.evaluate(
        (box, p) => box.korvaneChart.convertToPixel({ seriesIndex: 0 }, p),
        [hz, value],
      );
      const r = await chart.boundingBox();
      return { x: r.x + x, y: r.y + y };
    };
    const peak = await at(35, 1);
    await app.page.mouse.move(peak.x + 3, peak.y);
    const reading = app.page.locator('.korvane-tooltip', { hasText: '35.000 Hz' });
    await reading.waitFor();
    assert.match(await reading.innerText(), /^Честота: 35\.000 Hz\nChannel 1: (1\.76777 \(RMS\)|2\.50000 \(Peak\))$/);

    // Zoomed in on 230 … 240 Hz (2,001 lines), every line there is drawn, the peak at 235 Hz too.
    await chart.evaluate((box) =>
      box.korvaneChart.dispatchAction({ type: 'dataZoom', dataZoomIndex: 0, startValue: 230, endValue: 240 }),
    );
    await app.page.waitForFunction(() => {
      const x = document.querySelector('[data-testid="chart-ch1"]').korvaneChart.getOption().dataset[0].source.x;
      return x.filter((v) => v >= 230 && v <= 240).length === 2001;
    });
    await settled(app);
    const zoomed = await drawn(230, 240);
    assert.ok(zoomed.points <= 2001 + 2 * 1_000 + 2, `${zoomed.points} points drawn`);
    assert.deepEqual(zoomed.ends, [0, 9999.995]);
    assert.equal(await lineCrossings(app, 1), 1);
    await look(app, 'long-spectrum-zoomed');

    // The analysis's arguments as the page sends them, kept.
    await app.page.evaluate(() => {
      const handler = window.webkit.messageHandlers.korvane;
      const post = handler.postMessage.bind(handler);
      handler.postMessage = (message) => {
        if (message.cmd === 'analyze_frequency_spectrum') window.__analysisArgs ??= message.args;
        return post(message);
      };
    });
    await app.page.getByRole('button', { name: 'Обороти и честотен анализ (1X)' }).click();
    await app.page.getByPlaceholder('RPM').fill('1796,5');
    await app.page.getByRole('button', { name: 'Frequency analysis ▼' }).click();
    const panel = app.page.getByTestId('frequency-analysis-panel');
    await panel.locator('.fa-table tbody tr').first().waitFor();
    assert.match(await panel.innerText(), /Кандидати: \d+ • Значещи: \d+/);
    assert.equal(await panel.locator('.fa-table tbody tr').first().locator('td').first().innerText(), '35 Hz');
    // They are the file's lines (the 0 Hz line at 0), written as JSON writes them.
    const args = await app.page.evaluate(
      ([lines, amplitudeSource]) => {
        const amplitude = new Function(`return ${amplitudeSource}`)();
        const text = window.__analysisArgs;
        const a = JSON.parse(text);
        let wrong = 0;
        for (let i = 0; i < lines; i++) {
          if (a.frequencyHz[i] !== Number((i * 0.005).toFixed(3))) wrong++;
          if (a.amplitude[i] !== (i === 0 ? 0 : Number(amplitude(i).toFixed(6)))) wrong++;
        }
        const { frequencyHz, amplitude: _, ...rest } = a;
        return { lines: frequencyHz.length, wrong, asWritten: text === JSON.stringify(a), rest: Object.keys(rest) };
      },
      [LINES, amplitude.toString()],
    );
    assert.deepEqual(args, {
      lines: LINES,
      wrong: 0,
      asWritten: true,
      rest: ['referenceFrequencyHz', 'rotationStatus', 'settings'],
    });
    await look(app, 'long-spectrum-analysed');

    const pdf = join(dir, 'report.pdf');
    app.dialogs.answer('save', pdf);
    await app.page.getByRole('button', { name: 'Експорт на Frequency Analysis отчет (PDF)' }).click();
    await until(() => app.dialogs.calls.length === 2, 'the report dialog');
    await app.page.waitForFunction(() => {
      const button = document.querySelector('.fa-export');
      return button.getAttribute('aria-busy') === 'false' && !button.disabled;
    });
    assert.equal(readFileSync(pdf).subarray(0, 5).toString('latin1'), '%PDF-');
    assert.match(
      execFileSync('pdftotext', ['-f', '1', '-l', '1', pdf, '-'], { encoding: 'utf8' }),
      /Long spectrum\.csv/,
    );

    const png = join(dir, 'chart.png');
    app.dialogs.answer('save', png);
    const r = await app.page.locator('[data-testid="chart-ch1"]').boundingBox();
    await app.page.mouse.click(r.x + r.width * 0.6, r.y + r.height * 0.5, { button: 'right' });
    await app.page.locator('.context-menu .menu-item', { hasText: 'Запиши графиката' }).click();
    const image = readPng(await wholePng(png));
    assert.ok(image.width >= 1200 && image.height >= 600, `${image.width} × ${image.height}`);
    assert.deepEqual(app.alerts, []);
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});
