// The frequency analysis of spectra with lines that are no numbers: a plain CSV spectrum with NaN,
// nan and inf amplitude lines and a TXV file with float NaN and +inf lines. Their replies carry
// those values as null, the page sends them back as it holds them, and the analysis counts them
// as 0: the panel shows its peaks, never an error. A frequency that is no number is an invalid
// frequency.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, writeFixture } from '../lib/harness.mjs';

let dir;
let csv;
let badFrequency;
let txv;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'korvane-frequency-nonfinite-'));
  // 400 lines of 1.25 Hz: a floor, the harmonics of 25 Hz (every 20th line, 4 falling to 0.5),
  // and three lines whose amplitude is no number.
  const words = new Map([
    [7, 'NaN'],
    [33, 'nan'],
    [150, 'inf'],
  ]);
  const lines = [];
  for (let k = 1; k <= 400; k++) {
    const amplitude = words.get(k) ?? (k % 20 === 0 && k <= 160 ? 4 / (k / 20) : 0.001 * k).toString();
    lines.push(`${k * 1.25},${amplitude}`);
  }
  csv = join(dir, 'Fan spectrum.csv');
  writeFileSync(csv, `${lines.join('\n')}\n`);
  badFrequency = join(dir, 'Fan bad frequency.csv');
  writeFileSync(badFrequency, `${lines.map((l, i) => (i === 50 ? 'nan,0.05' : l)).join('\n')}\n`);
  txv = writeFixture('txv-nonfinite-spectrum', join(dir, 'Fan-03_A.fft'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const tableRows = (app) =>
  app.page.locator('.fa-table tbody tr').evaluateAll((rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));

// Opens `file`, the panel of its first spectrum, and analyses it against a 1X of 1490 RPM.
async function analyse(file) {
  const app = await openApp({ viewport: { width: 1280, height: 900 } });
  await app.page.getByText('Отворете FFT/ATFX/CSV/WAV файл за визуализация.').waitFor();
  await app.dropFiles([file]);
  await app.page.waitForFunction(() => document.querySelector('[data-testid^="chart-"]')?.korvaneChart);
  await app.page.getByRole('button', { name: 'Обороти и честотен анализ (1X)' }).first().click();
  await app.page.getByRole('button', { name: 'Frequency analysis ▼' }).click();
  const panel = app.page.getByTestId('frequency-analysis-panel');
  await panel.waitFor();
  await app.page.getByPlaceholder('RPM').fill('1490');
  await app.page.locator('.fa-table tbody tr, .fa-error').first().waitFor();
  return { app, panel };
}

for (const [what, file] of [
  ['a CSV spectrum with NaN, nan and inf lines', () => csv],
  ['a TXV spectrum with float NaN and inf lines', () => txv],
]) {
  test(`${what} is analysed: its harmonics are found, no error`, async () => {
    const { app, panel } = await analyse(file());
    try {
      assert.equal(await panel.locator('.fa-error').count(), 0);
      assert.deepEqual(
        await panel
          .locator('.fa-rotation-grid > span')
          .allTextContents()
          .then((t) => t.slice(1, 3)),
        ['Определена: 1500 RPM | 25 Hz', 'Метод: Хармонично напасване'],
      );
      const rows = await tableRows(app);
      assert.deepEqual(
        rows
          .filter((r) => r[4] === 'Хармонична')
          .map((r) => [r[0], r[1]])
          .slice(0, 3),
        [
          ['25 Hz', '1X'],
          ['50 Hz', '2X'],
          ['75 Hz', '3X'],
        ],
      );
      assert.deepEqual(app.alerts, []);
      assert.deepEqual(app.consoleErrors, []);
    } finally {
      await app.close();
    }
  });
}

test('a CSV spectrum with a frequency that is no number: the analysis says its frequency is invalid', async () => {
  const { app, panel } = await analyse(badFrequency);
  try {
    assert.equal(
      await panel.locator('.fa-error').innerText(),
      'Грешка при Frequency analysis: Спектърът съдържа невалидна честота.',
    );
    assert.equal(await panel.locator('.fa-table tbody tr').count(), 0);
    assert.deepEqual(app.alerts, []);
  } finally {
    await app.close();
  }
});
