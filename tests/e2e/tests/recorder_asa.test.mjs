// The ASA mode of the recorder through the real back end: the analysis of a generated recording
// with harmonic and sideband families, its results table (sort, related filter, picking a group
// marks its peaks), the averaged spectra with the overlay's zoom kept per context, the help, a
// cancelled run and a back-end refusal. KORVANE_SCREENSHOTS=DIR keeps a screenshot of each look.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, until, writeFixture } from '../lib/harness.mjs';

let dir;
const files = {};
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'korvane-asa-'));
  for (const [name, kind] of [
    ['Harmonics.wav', 'avv711-harmonics'],
    ['Run-Up.wav', 'avv711-long'],
    ['Pump-Run.wav', 'avv711-wav'],
  ]) {
    files[name] = writeFixture(kind, join(dir, name));
  }
});
after(() => rmSync(dir, { recursive: true, force: true }));

async function look(app, name) {
  const out = process.env.KORVANE_SCREENSHOTS;
  if (out) await app.page.screenshot({ path: join(out, `asa-${name}.png`) });
}

async function asaMode(name) {
  const app = await openApp({ viewport: { width: 1280, height: 1000 } });
  await app.page.getByRole('button', { name: 'Recorder' }).click();
  app.dialogs.answer('open', files[name]);
  await app.page.getByRole('button', { name: 'Отвори WAV запис' }).click();
  await app.page.getByTestId('recorder-spectrum-title').waitFor();
  await app.page.getByRole('button', { name: 'ASA', exact: true }).click();
  return app;
}

const groupIds = (app) => app.page.locator('.asa-results-table-scroll tbody td:first-child').allInnerTexts();

// The spectrum chart's series names, marker frequencies and zoom.
function spectrumChart(app) {
  return app.page.evaluate(() => {
    const chart = document.querySelector('[data-testid="recorder-spectrum-chart"]')?.korvaneChart;
    if (!chart) return null;
    const o = chart.getOption();
    return {
      names: o.series.map((s) => s.name),
      markers: o.series.flatMap((s) => (s.markLine?.data ?? []).map((d) => d.xAxis)),
      zoom: (o.dataZoom ?? []).map((z) => [z.start, z.end]),
    };
  });
}

test('an ASA analysis: progress, the ranked groups of the channel, sorting, filter and markers', async () => {
  const app = await asaMode('Harmonics.wav');
  const page = app.page;
  try {
    await page.getByRole('button', { name: 'Analyze ASA' }).click();
    await page.getByText('ASA analysis complete · 100%').waitFor();
    assert.equal(
      (await page.locator('.asa-channel-summary').innerText()).replace(/\s+/g, ' '),
      'Channel 1 Independent: 3 Related: 2 Coverage: 100.00% Uncovered grouped: 0.00% Flags: 0',
    );
    assert.deepEqual(await groupIds(app), ['0-H-1', '0-S-4', '0-H-2', '0-D-1', '0-H-3']);
    assert.deepEqual(await page.locator('.asa-results-table-scroll tbody tr').first().locator('td').allInnerTexts(), [
      '0-H-1',
      'independent',
      '25.000',
      '8',
      '85.93',
      '96.85',
      '',
    ]);

    // Energy %: ascending, descending, then the back end's order again.
    const energy = page.getByRole('button', { name: /^Energy %/ });
    await energy.click();
    assert.deepEqual(await groupIds(app), ['0-H-3', '0-S-4', '0-H-2', '0-D-1', '0-H-1']);
    assert.equal(await page.locator('th', { has: energy }).getAttribute('aria-sort'), 'ascending');
    await energy.click();
    assert.deepEqual(await groupIds(app), ['0-H-1', '0-D-1', '0-H-2', '0-S-4', '0-H-3']);
    await energy.click();
    assert.deepEqual(await groupIds(app), ['0-H-1', '0-S-4', '0-H-2', '0-D-1', '0-H-3']);

    // Picking a group marks its member peaks; a related group stays marked while hidden.
    await page.getByRole('button', { name: '0-D-1' }).click();
    await page.waitForFunction(
      () =>
        document.querySelector('[data-testid="recorder-spectrum-chart"]')?.korvaneChart?.getOption().series[0].markLine
          ?.data?.length === 4,
    );
    assert.deepEqual((await spectrumChart(app)).markers.map(Math.round), [50, 100, 150, 200]);
    await page.getByLabel('Related').uncheck();
    assert.deepEqual(await groupIds(app), ['0-H-1', '0-S-4', '0-H-2']);
    assert.equal((await spectrumChart(app)).markers.length, 4);
    await page.getByLabel('Related').check();
    await page.getByRole('button', { name: '0-D-1' }).click();
    await page.waitForFunction(
      () =>
        !document.querySelector('[data-testid="recorder-spectrum-chart"]')?.korvaneChart?.getOption().series[0]
          .markLine,
    );
    await page.getByRole('button', { name: '0-H-1' }).click();
    await look(app, 'results');

    // Channel 2 has its own results; the pick of channel 1 is not marked there.
    await page.getByLabel('Канал').selectOption('1');
    await page.locator('.asa-channel-summary').getByText('Channel 2', { exact: true }).waitFor();
    assert.deepEqual(await groupIds(app), ['1-H-1', '1-D-1']);
    await page
      .getByTestId('recorder-spectrum-title')
      .getByText(/^Channel 2 · RMS/)
      .waitFor();
    assert.deepEqual((await spectrumChart(app)).markers, []);
    await page.getByLabel('Канал').selectOption('0');

    await page.getByRole('button', { name: 'Информация за означенията в ASA' }).click();
    const help = page.getByRole('region', { name: 'Справочник за ASA' });
    await help.getByText('ASA — обяснение на означенията').waitFor();
    assert.equal(await help.locator('.asa-help-term').count(), 33);
    await look(app, 'help');
    await help.getByRole('button', { name: 'Затвори информацията' }).click();
    assert.equal(await help.count(), 0);
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test('the averaged ASA spectra: linear, peak hold, both with the zoom kept while the context stays', async () => {
  const app = await asaMode('Harmonics.wav');
  const page = app.page;
  const title = page.getByTestId('recorder-spectrum-title');
  try {
    await page.getByLabel('ASA спектрален режим').selectOption('linear');
    await title.getByText('Channel 1 · Linear Average · 124 FFT blocks · m/s² · Hann · Δf: 6.2500 Hz').waitFor();
    assert.ok(await page.getByRole('button', { name: 'Auto Play' }).isDisabled());
    await page.getByLabel('ASA спектрален режим').selectOption('combined');
    await title.getByText('Channel 1 · Линейно средно и пик · 124 FFT blocks · m/s² · Hann · Δf: 6.2500 Hz').waitFor();
    assert.deepEqual((await spectrumChart(app)).names, ['Задържан пик', 'Линейно средно']);

    // A zoom of the overlay stays through a channel change and back, and goes with the overlap.
    await page.evaluate(() =>
      document
        .querySelector('[data-testid="recorder-spectrum-chart"]')
        .korvaneChart.dispatchAction({ type: 'dataZoom', dataZoomIndex: 0, start: 10, end: 30 }),
    );
    await page.getByLabel('Канал').selectOption('1');
    await title.getByText(/^Channel 2 · /).waitFor();
    await page.getByLabel('Канал').selectOption('0');
    await title.getByText(/^Channel 1 · /).waitFor();
    assert.deepEqual((await spectrumChart(app)).zoom, [[10, 30]]);
    await look(app, 'combined');
    await page.getByRole('button', { name: 'Настройки' }).click();
    await page.getByRole('dialog').getByLabel('Припокриване').selectOption('75');
    await page.getByRole('dialog').getByRole('button', { name: 'Затвори' }).click();
    await title.getByText(/· 247 FFT blocks/).waitFor();
    assert.deepEqual((await spectrumChart(app)).zoom, [[0, 100]]);
  } finally {
    await app.close();
  }
});

test('an ASA analysis cancelled while it runs, and one the back end refuses', async () => {
  const app = await asaMode('Run-Up.wav');
  const page = app.page;
  try {
    // The job is held at its progress message until the page's cancel has reached the back end,
    // so that the cancel surely comes while it runs.
    await page.getByRole('button', { name: 'Настройки' }).click();
    const settings = page.getByRole('dialog');
    await settings.getByLabel('Времевия блок').selectOption('65536');
    await settings.getByLabel('Припокриване').selectOption('90');
    await settings.getByRole('button', { name: 'Затвори' }).click();
    await app.backend.holdChannels(true);
    await page.getByRole('button', { name: 'Analyze ASA' }).click();
    await page.getByText(/Stage \d[.0-9A-Z]* — [A-Za-z ]+ · ~\d+%/).waitFor();
    await look(app, 'progress');
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await until(() => app.commands.includes('recorder_cancel_asa'), 'the cancel sent');
    await app.backend.holdChannels(false);
    await page.getByText('ASA analysis cancelled.').waitFor();
    assert.ok(await page.getByRole('button', { name: 'Analyze ASA' }).isEnabled());

    app.dialogs.answer('open', files['Pump-Run.wav']);
    await page.getByRole('button', { name: 'Отвори WAV запис' }).click();
    await page.getByText('Запис: Pump-Run').waitFor();
    await page.getByRole('button', { name: 'Analyze ASA' }).click();
    await page.getByRole('alert').getByText('Unsupported source quantity').waitFor();
  } finally {
    await app.close();
  }
});
