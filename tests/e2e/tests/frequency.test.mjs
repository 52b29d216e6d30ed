// The frequency-analysis panel on a generated TXV file with a harmonic series of 25 Hz through
// the real back end: the analysis runs as the 1X is typed, the table and the chart markers, the
// class filter, the settings dialog with its stored settings, and the PDF report saved through
// the save dialog (checked with poppler: fonts embedded whole, texts, pages rendered to PNG).
// KORVANE_SCREENSHOTS=DIR keeps screenshots and the report's pages there.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, settled, until, writeFixture } from '../lib/harness.mjs';

let dir;
let fan;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'korvane-frequency-'));
  writeFixture('page-measurements', dir);
  fan = join(dir, 'harmonics', 'Fan-02_A.fft');
});
after(() => rmSync(dir, { recursive: true, force: true }));

const CH1 = 'ch1-spectrum-data1';
const CH2 = 'ch2-spectrum-data2';

async function look(app, name) {
  const out = process.env.KORVANE_SCREENSHOTS;
  if (out) await app.page.screenshot({ path: join(out, `${name}.png`) });
}

// Records the arguments of every analyze_frequency_spectrum call the page makes.
async function recordAnalyses(app) {
  await app.page.evaluate(() => {
    window.__analyses = [];
    const handler = window.webkit.messageHandlers.korvane;
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (message) => {
      if (message.cmd === 'analyze_frequency_spectrum') {
        const a = JSON.parse(message.args);
        window.__analyses.push({
          points: a.frequencyHz.length,
          referenceFrequencyHz: a.referenceFrequencyHz,
          rotationStatus: a.rotationStatus,
          settings: a.settings,
        });
      }
      return post(message);
    };
  });
  return () => app.page.evaluate(() => window.__analyses);
}

// The identified-peak markers of the analysis chart: [name, x] of each.
const markers = (app) =>
  app.page.evaluate((id) => {
    const chart = document.querySelector(`[data-testid="chart-${id}"]`)?.korvaneChart;
    return (chart?.getOption().series[0].markPoint?.data ?? []).map((d) => [d.name, d.coord[0]]);
  }, CH1);

const tableRows = (app) =>
  app.page.locator('.fa-table tbody tr').evaluateAll((rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));

// Opens the chart's context menu inside its plot area and chooses the items of `path`.
async function menu_item(app, id, path) {
  const r = await app.page.locator(`[data-testid="chart-${id}"]`).boundingBox();
  await app.page.mouse.click(r.x + r.width * 0.6, r.y + r.height * 0.5, { button: 'right' });
  for (const [i, label] of path.entries()) {
    const item = app.page
      .locator('.context-menu .menu-item')
      .filter({ has: app.page.locator('.menu-label', { hasText: new RegExp(`^${label}$`) }) });
    if (i < path.length - 1) await item.hover();
    else await item.click();
  }
}

// Waits until the report export that opened the `dialogs`-th save dialog has ended (written,
// cancelled or failed): the button is itself again.
async function exported(app, dialogs) {
  await until(() => app.dialogs.calls.length >= dialogs, `${dialogs} dialog(s)`);
  await app.page.waitForFunction(() => {
    const button = document.querySelector('.fa-export');
    return button.getAttribute('aria-busy') === 'false' && !button.disabled;
  });
}

async function openPanel(app) {
  await app.page.waitForFunction((id) => document.querySelector(`[data-testid="chart-${id}"]`)?.korvaneChart, CH1);
  await app.page.getByRole('button', { name: 'Обороти и честотен анализ (1X)' }).first().click();
  await app.page.getByRole('button', { name: 'Frequency analysis ▼' }).click();
  await app.page.getByTestId('frequency-analysis-panel').waitFor();
}

test('typing the 1X analyses the spectra; the table and the markers show the peaks', async () => {
  const app = await openApp({ args: [fan], viewport: { width: 1280, height: 900 } });
  try {
    await openPanel(app);
    const analyses = await recordAnalyses(app);
    const panel = app.page.getByTestId('frequency-analysis-panel');
    await panel.getByText('Въведете/задайте 1X честота, за да започне анализът.').waitFor();
    // The panel's chart group holds the analysis channel only.
    assert.equal(await app.page.locator('.chart-view').count(), 1);
    assert.equal(await panel.locator('select').inputValue(), CH1);

    // The run of the whole entry: its channel against the typed 1X, then the other against the
    // resolved one. (How a burst of keys makes one run is the runner's unit test: keys that a busy
    // machine delivers far apart may each start a run, superseded by the next.)
    await app.page.getByPlaceholder('RPM').pressSequentially('1490', { delay: 20 });
    await panel.locator('.fa-table tbody tr').first().waitFor();
    await app.page.waitForFunction(
      () =>
        window.__analyses.at(-2)?.referenceFrequencyHz === 1490 / 60 &&
        window.__analyses.at(-1).rotationStatus === 'measured',
    );
    assert.deepEqual(
      (await analyses())
        .slice(-2)
        .map((a) => [a.points, a.referenceFrequencyHz, a.rotationStatus, a.settings.separationBins]),
      [
        [399, 1490 / 60, 'entered', 3],
        [399, 25, 'measured', 3],
      ],
    );

    assert.deepEqual(await panel.locator('.fa-rotation-grid > span').allTextContents(), [
      'Въведена: 1490 RPM | 24.833 Hz',
      'Определена: 1500 RPM | 25 Hz',
      'Метод: Хармонично напасване',
      'Достоверност: Висока',
      'Хармоници за 1X: 8',
      'Грешка на хармоничното напасване: 0%',
    ]);
    assert.equal(await panel.locator('.fa-counts').textContent(), 'Кандидати: 10 • Значещи: 10');
    const rows = await tableRows(app);
    assert.equal(rows.length, 10);
    assert.deepEqual(rows[0], ['12.5 Hz', '0.5X', '0.5728 mm/s RMS', '0.5657 mm/s RMS', 'Подсинхронна', '1/2X', '+0%']);
    assert.deepEqual(rows[1], ['25 Hz', '1X', '2.843 mm/s RMS', '2.826 mm/s RMS', 'Хармонична', '1X', '+0%']);
    assert.deepEqual(rows[4], ['85 Hz', '3.4X', '0.6845 mm/s RMS', '0.6339 mm/s RMS', 'Несинхронна', '—', '—']);

    const all = await markers(app);
    assert.deepEqual(
      all.map(([name]) => name),
      ['1/2X', '1X', '2X', '3X', '3.4X', '4X', '5X', '6X', '7X', '8X'],
    );
    assert.deepEqual(all.map(([, x]) => x).slice(0, 3), [12.5, 25, 50]);
    await look(app, 'frequency-panel');

    // The class menu: harmonic peaks off leaves the two others; a class without peaks cannot be chosen.
    await panel.getByText('Покажи избраните пикове').click({ button: 'right' });
    const menu = app.page.locator('.fa-class-menu');
    assert.deepEqual(await menu.locator('label').allTextContents(), [
      'Хармонични пикове (8)',
      'Несинхронни пикове (1)',
      'Подсинхронни пикове (1)',
      'Други пикове (0)',
    ]);
    assert.equal(await menu.getByRole('checkbox', { name: 'Други пикове (0)' }).isDisabled(), true);
    await menu.getByRole('checkbox', { name: 'Хармонични пикове (8)' }).uncheck();
    await look(app, 'frequency-class-menu');
    await app.page.mouse.click(5, 5);
    assert.equal(await menu.count(), 0);
    assert.deepEqual(
      (await markers(app)).map(([name]) => name),
      ['1/2X', '3.4X'],
    );
    assert.equal((await tableRows(app)).length, 10);
    await panel.getByRole('checkbox', { name: 'Покажи избраните пикове' }).uncheck();
    assert.deepEqual(await markers(app), []);

    // The x axis in orders follows the detected 1X, not the entered one.
    await panel.getByRole('checkbox', { name: 'Покажи избраните пикове' }).check();
    await menu_item(app, CH1, ['Хоризонтална ос', 'Orders']);
    assert.deepEqual(
      (await markers(app)).map(([, x]) => x),
      [0.5, 3.4],
    );
    await panel.getByText('Покажи избраните пикове').click({ button: 'right' });
    await menu.getByRole('checkbox', { name: 'Хармонични пикове (8)' }).check();
    await app.page.mouse.click(5, 5, { button: 'right' });
    assert.deepEqual((await markers(app)).map(([, x]) => x).slice(0, 3), [0.5, 1, 2]);
    await app.page.getByPlaceholder('RPM').fill('');
    await panel.getByText('Въведете/задайте 1X честота, за да започне анализът.').waitFor();
    await panel.locator('.fa-table').waitFor({ state: 'detached' });
    assert.deepEqual(await markers(app), []);
    assert.deepEqual(app.alerts, []);
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test('the 1X field keeps a decimal comma as typed and reads it as a point; the arrow keys step it', async () => {
  const app = await openApp({ args: [fan], viewport: { width: 1280, height: 900 } });
  try {
    await openPanel(app);
    await recordAnalyses(app);
    const field = app.page.getByPlaceholder('RPM');
    const hz = () =>
      app.page
        .locator('.one-x-row')
        .textContent()
        .then((t) => /= ([\d.]+) Hz/.exec(t)?.[1] ?? null);
    const panel = app.page.getByTestId('frequency-analysis-panel');
    for (const typed of ['1796,5', '1796.5']) {
      await field.fill('');
      await panel.getByText('Въведете/задайте 1X честота, за да започне анализът.').waitFor();
      await field.pressSequentially(typed);
      assert.equal(await field.inputValue(), typed);
      await until(async () => (await hz()) === '29.94', `"= 29.94 Hz" for ${typed}`);
      await app.page.waitForFunction(() => window.__analyses.some((a) => a.referenceFrequencyHz === 1796.5 / 60));
      await app.page.locator('.fa-table tbody tr').first().waitFor();
      await app.page.evaluate(() => (window.__analyses.length = 0));
    }
    await field.press('ArrowUp');
    assert.equal(await field.inputValue(), '1800');
    await until(async () => (await hz()) === '30.00', '"= 30.00 Hz" after the arrow key');
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test('the settings dialog applies, stores and restores the peak-analysis settings', async () => {
  const profileDir = mkdtempSync(join(tmpdir(), 'korvane-profile-'));
  try {
    let app = await openApp({ profileDir, args: [fan], viewport: { width: 1280, height: 900 } });
    try {
      await openPanel(app);
      await app.page.getByPlaceholder('RPM').fill('1500');
      await app.page.locator('.fa-table tbody tr').first().waitFor();
      const analyses = await recordAnalyses(app);
      await app.page.getByRole('button', { name: 'Настройки за анализ на пиковете' }).click();
      const dialog = app.page.getByRole('dialog', { name: 'Настройки за анализ на пиковете' });
      await dialog.getByLabel('Минимална амплитуда на пик').fill('30');
      await dialog.getByText('Разширени настройки').click();
      await dialog.getByLabel('Защитна зона около пика').fill('50');
      await look(app, 'frequency-settings-dialog');
      await dialog.getByRole('button', { name: 'Приложи' }).click();
      assert.equal(await dialog.count(), 0);
      await app.page.waitForFunction(() => window.__analyses.length === 2);
      assert.deepEqual((await analyses())[0].settings, {
        globalThresholdRatio: 0.3,
        minProminenceRatio: 0.005,
        harmonicCandidateThresholdRatio: 0.002,
        harmonicClassificationToleranceBins: 0.75,
        prominenceHalfWindowBins: 10,
        prominenceGuardBins: 9,
        separationBins: 3,
      });
      await app.page.waitForFunction(() => document.querySelectorAll('.fa-table tbody tr').length === 3);
      assert.deepEqual(
        (await tableRows(app)).map((r) => r[0]),
        ['25 Hz', '50 Hz', '75 Hz'],
      );

      // Cancel and Escape drop what was typed: no run, and the next run has the applied settings.
      await app.page.getByRole('button', { name: 'Настройки за анализ на пиковете' }).click();
      await dialog.getByLabel('Минимална амплитуда на пик').fill('1');
      await app.page.keyboard.press('Escape');
      assert.equal(await dialog.count(), 0);
      await settled(app);
      await app.page.getByPlaceholder('RPM').fill('1490');
      await app.page.waitForFunction(() => window.__analyses.length >= 4);
      assert.deepEqual(
        (await analyses()).slice(2).map((a) => [a.referenceFrequencyHz, a.settings.globalThresholdRatio]),
        [
          [1490 / 60, 0.3],
          [25, 0.3],
        ],
      );
    } finally {
      await app.close();
    }

    app = await openApp({ profileDir });
    try {
      await app.page.getByText('Отворете FFT/ATFX/CSV/WAV файл за визуализация.').waitFor();
      const stored = await app.page.evaluate(() =>
        JSON.parse(localStorage.getItem('korvane.frequencyAnalysisSettings.v1')),
      );
      assert.equal(stored.globalThresholdRatio, 0.3);
      assert.equal(stored.prominenceGuardBins, 9);
    } finally {
      await app.close();
    }
  } finally {
    rmSync(profileDir, { recursive: true, force: true });
  }
});

test('the report is saved as a PDF of the analysis with the chart and fonts embedded whole', async () => {
  const app = await openApp({ args: [fan], viewport: { width: 1280, height: 900 } });
  try {
    await openPanel(app);
    const exportButton = app.page.getByRole('button', { name: 'Експорт на Frequency Analysis отчет (PDF)' });
    assert.equal(await exportButton.isDisabled(), true);
    await app.page.getByPlaceholder('RPM').fill('1490');
    await app.page.locator('.fa-table tbody tr').first().waitFor();
    await app.page.waitForFunction(() => !document.querySelector('.fa-export').disabled);

    // A cancelled dialog writes nothing.
    app.dialogs.answer('save', null);
    await exportButton.click();
    await exported(app, 1);

    const pdf = join(dir, 'report.pdf');
    app.dialogs.answer('save', pdf);
    await exportButton.click();
    await exported(app, 2);
    // The proposed name in the folder of the measurement.
    assert.deepEqual(
      app.dialogs.calls.map((c) => c.options),
      Array(2).fill({
        defaultPath: join(dir, 'harmonics', 'Fan-02_A_Channel1_FrequencyAnalysis.pdf'),
        filters: [{ name: 'PDF отчет', extensions: ['pdf'] }],
      }),
    );
    assert.equal(readFileSync(pdf).subarray(0, 5).toString('latin1'), '%PDF-');

    const fonts = execFileSync('pdffonts', [pdf], { encoding: 'utf8' })
      .split('\n')
      .slice(2)
      .filter(Boolean)
      .map((line) => line.split(/\s+/))
      .map((f) => [f[0].replace(/-\d+$/, ''), f.at(-5), f.at(-4)]);
    assert.deepEqual(fonts.sort(), [
      ['NotoSans-Bold', 'yes', 'no'],
      ['NotoSans-Regular', 'yes', 'no'],
    ]);
    const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
    assert.match(info, /^Title:\s+Korvane - Frequency Analysis отчет$/m);
    assert.match(info, /^Pages:\s+2$/m);
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    for (const shown of [
      'Fan-02_A.fft',
      'Channel 1',
      '05.03.2024 14:07:09',
      'mm/s RMS',
      'Δf = 1.25 Hz',
      '1490 RPM | 24.833 Hz',
      '1500 RPM | 25 Hz',
      'Хармонично напасване',
      'Използвани orders: 1X, 2X, 3X, 4X, 5X, 6X, 7X, 8X',
      '85 Hz',
      'Несинхронна',
      '1 % Amax',
    ]) {
      assert.ok(text.includes(shown), `the report shows ${shown}`);
    }
    assert.deepEqual(
      text.match(/\d ?\/ ?\d$/gm).map((n) => n.replace(/ /g, '')),
      ['1/2', '2/2'],
    );
    // The chart image: drawn for the report at its own size, whatever the window's.
    const images = execFileSync('pdfimages', ['-list', pdf], { encoding: 'utf8' }).split('\n').slice(2).filter(Boolean);
    assert.equal(images.length, 1);
    assert.deepEqual(images[0].trim().split(/\s+/).slice(3, 5).map(Number), [2200, 965]);

    const out = process.env.KORVANE_SCREENSHOTS ?? dir;
    execFileSync('pdftoppm', ['-png', '-r', '60', pdf, join(out, 'frequency-report')]);
    assert.ok(existsSync(join(out, 'frequency-report-1.png')) && existsSync(join(out, 'frequency-report-2.png')));
    assert.deepEqual(app.alerts, []);
  } finally {
    await app.close();
  }
});

test('a second spectrum can be chosen for analysis; the report of a failed export says why', async () => {
  const app = await openApp({ args: [fan], viewport: { width: 1100, height: 800 } });
  try {
    await openPanel(app);
    await app.page.getByRole('button', { name: 'Език на интерфейса' }).click();
    await app.page.getByRole('menuitemradio', { name: 'English' }).click();
    const panel = app.page.getByTestId('frequency-analysis-panel');
    await panel.getByText('Enter/set the 1X frequency to start the analysis.').waitFor();
    await app.page.getByPlaceholder('RPM').fill('1500');
    await panel.locator('.fa-table tbody tr').first().waitFor();
    await panel.locator('select').selectOption(CH2);
    await app.page.waitForFunction((id) => document.querySelector(`[data-testid="chart-${id}"]`)?.korvaneChart, CH2);
    await app.page.waitForFunction(
      () => document.querySelector('.fa-table tbody tr td:nth-child(3)')?.textContent === '0.3465 mm/s RMS',
    );
    assert.deepEqual((await tableRows(app))[1], [
      '25 Hz',
      '1X',
      '1.711 mm/s RMS',
      '1.695 mm/s RMS',
      'Harmonic',
      '1X',
      '+0%',
    ]);
    await app.page.getByRole('button', { name: 'Theme' }).click();
    await app.page.getByRole('menuitemradio', { name: '☾ Dark' }).click();
    await look(app, 'frequency-panel-dark');

    // The chart has gone away under the export (as when it is being rebuilt): the alert says so.
    await app.page.evaluate((id) => document.querySelector(`[data-testid="chart-${id}"]`).korvaneChart.dispose(), CH2);
    await app.page.getByRole('button', { name: 'Export Frequency Analysis report (PDF)' }).click();
    await until(() => app.alerts.length > 0, 'the alert');
    assert.deepEqual(app.alerts, [
      'Error creating the PDF report\n\nError: The chart for the selected analysis channel is not active.',
    ]);
    assert.deepEqual(app.dialogs.calls, []);
  } finally {
    await app.close();
  }
});
