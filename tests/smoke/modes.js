// Run by korvane-probe in the real window, after page_kit.js and with FILES (the fixture paths)
// in scope: every mode of the page opened through the page as a user would, with real input.
// Per mode what it showed and the number of colours of its snapshot (SNAPSHOTS/NAME.png), of
// the 3D charts within their own box (so that a WebGL canvas that stays blank shows).
const out = {};
const text = () => document.body.textContent;
const colours = async (name, within) => ((out.colours ??= {}), (out.colours[name] = await kit.snapshot(name, within)));

await kit.resize(1280, 900);

// Viewer: the measurement from the open dialog, its chart image copied to the desktop's clipboard.
kit.dialogs.answer('open', FILES.pump);
await kit.press('Отвори файл');
await kit.until(() => kit.chart('ch1-spectrum-data1') && kit.chart('ch1-time-data1'), 'the viewer charts');
out.viewer = kit.$$('.chart-title').map((t) => t.textContent);
await colours('viewer');
await kit.contextMenu(kit.$('[data-testid="chart-ch1-spectrum-data1"]'), ['Копирай графиката']);
out.clipboard = await kit.until(async () => {
  const clipboard = await kit.input({ clipboard: true });
  return clipboard.png > 0 && clipboard;
}, 'the image');

// Frequency analysis: the 1X typed, the table of peaks.
kit.dialogs.answer('open', FILES.fan);
await kit.press('Отвори файл');
await kit.until(() => kit.$('.chart-source')?.textContent.startsWith('Fan-02_A'), 'the second measurement');
await kit.analyse('1500');
out.frequency = kit
  .$$('.fa-rotation-grid > span')
  .slice(0, 2)
  .map((s) => s.textContent);
await colours('frequency');

// Comparison, 2D and 3D.
await kit.press('Сравнение');
kit.dialogs.answer('open', [FILES.pump, FILES.legacy]);
await kit.press('Добави файл/ове');
await kit.until(() => kit.$$('.comparison-file-node').length === 2, 'the comparison files');
for (const name of ['Channel 1', 'Old-795M.fft'])
  await kit.click(
    kit
      .$$('.comparison-spectrum-row')
      .find((r) => r.textContent.includes(name))
      .querySelector('input'),
  );
const compare = () => kit.$('[data-testid="comparison-chart"]')?.korvaneChart;
await kit.until(() => compare()?.getOption().series.length === 2, 'the compared spectra');
out.compare = compare()
  .getOption()
  .series.map((s) => s.name);
await colours('compare-2d');
await kit.press('3D Waterfall');
const waterfall = () => kit.$('[data-testid="comparison-waterfall"]');
await kit.until(() => waterfall()?.korvaneChart?.getOption()?.series?.length === 2, 'the comparison waterfall');
out.colours['compare-3d'] = await kit.drawn('compare-3d', waterfall().korvaneChart.getDom());
await kit.press('Сравнение');

// RUCD: the Bode chart, the resonance panel and its circle fit.
kit.dialogs.answer('open', FILES.rucd);
await kit.press('Отвори файл');
await kit.until(() => kit.$('[data-testid="rucd-chart-bode"]')?.korvaneChart, 'the Bode chart');
await kit.press('Анализ на резонанс');
await kit.press('Изчисли');
await kit.until(() => kit.$('[data-testid="rucd-chart-circle-fit"]')?.korvaneChart, 'the circle fit');
out.rucd = kit.$('[data-testid="rucd-fit-result"]').innerText.split('\n')[0];
await colours('rucd');

// Recorder in the dark theme: overview and spectrum, statistics, the 3D waterfall, an ASA run.
await kit.press('Тема');
await kit.press('☾ Тъмна');
await kit.press('Recorder');
kit.dialogs.answer('open', FILES.recording);
await kit.press('Отвори WAV запис');
await kit.until(
  () => kit.$('[data-testid="recorder-spectrum-title"]') && text().includes('RPM 1500 – 1500'),
  'the recording',
);
out.theme = document.documentElement.dataset.theme;
await colours('recorder');
await kit.press('Table');
await kit.until(() => /Блокове: \d+ · Ускорение/.test(text()), 'the statistics');
out.statistics = /Блокове: \d+/.exec(text())[0];
await kit.press('Spectrum');
await kit.press('3D Waterfall');
const blocks = await kit.until(
  () => /3D Waterfall · Channel 1 · (\d+)\/\1 блока/.exec(text())?.[1],
  'the recorder waterfall',
  2 * kit.GUARD_MS,
);
// Every slice drawn (their series follow the last slice read by up to half a second), with the time profile.
const recorderWaterfall = () => kit.$('[data-testid="recorder-waterfall-canvas"]');
await kit.until(
  () => recorderWaterfall()?.korvaneChart?.getOption()?.series?.length === Number(blocks) + 1,
  'the recorder waterfall drawn',
);
out.colours['recorder-3d'] = await kit.drawn('recorder-3d', recorderWaterfall());
await kit.press('3D Waterfall');
await kit.press('ASA');
await kit.press('Analyze ASA');
await kit.until(() => text().includes('ASA analysis complete · 100%'), 'the ASA run', 2 * kit.GUARD_MS);
out.asa = kit.$$('.asa-results-table-scroll tbody td:first-child').map((td) => td.textContent);
await colours('asa');
out.messages = kit.dialogs.messages;
return out;
