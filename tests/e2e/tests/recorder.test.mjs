// The recorder mode on generated AVV-711 recordings through the real back end: probe, overview
// and RPM trend, walking blocks, the block spectrum, statistics with progress, cancel and the
// CSV file, the 3D waterfall (WebGL through SwiftShader) and the refusals of other recordings.
// KORVANE_SCREENSHOTS=DIR keeps a screenshot of each look.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  closeSync,
  copyFileSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  statSync,
  utimesSync,
  writeSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, settled, until, writeFixture } from '../lib/harness.mjs';
import { readPng } from '../lib/png.mjs';
import { TOOLTIP_COLOURS, tooltip3dInEachTheme } from '../lib/tooltip3d.mjs';

let dir;
const files = {};
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'korvane-recorder-'));
  for (const [name, kind] of [
    ['Pump-Run.wav', 'avv711-wav'],
    ['Run-Up.wav', 'avv711-long'],
    ['Empty.wav', 'avv711-empty'],
    ['plain.wav', 'generic-wav'],
  ]) {
    files[name] = writeFixture(kind, join(dir, name));
  }
});
after(() => rmSync(dir, { recursive: true, force: true }));
const rec = (name) => files[name];

async function look(app, name) {
  const out = process.env.KORVANE_SCREENSHOTS;
  if (out) await app.page.screenshot({ path: join(out, `recorder-${name}.png`) });
}

// The recorder mode with `file` opened through its dialog.
async function openRecording(file, options = {}) {
  const app = await openApp({ viewport: { width: 1280, height: 860 }, ...options });
  await app.page.getByRole('button', { name: 'Recorder' }).click();
  app.dialogs.answer('open', file);
  await app.page.getByRole('button', { name: 'Отвори WAV запис' }).click();
  return app;
}

const statusBar = (app) => app.page.getByTestId('recorder-statusbar');
const spectrumTitle = (app) => app.page.getByTestId('recorder-spectrum-title');
const blockTitle = (app) => app.page.getByTestId('recorder-block-title');

// The series of a recorder chart: name, point count and the points asked for, and how they are drawn.
function series(app, testId) {
  return app.page.evaluate((testId) => {
    const chart = document.querySelector(`[data-testid="${testId}"]`)?.korvaneChart;
    if (!chart) return null;
    return chart.getOption().series.map((s) => ({
      name: s.name,
      id: s.id,
      type: s.type,
      stack: s.stack,
      data: s.data,
      showSymbol: s.showSymbol,
      connectNulls: s.connectNulls,
      sampling: s.sampling,
      areaStyle: s.areaStyle,
    }));
  }, testId);
}

// The runs of points between the gap points ([null, null]) of a series' data, and the gaps.
function runs(data) {
  const out = [[]];
  let gaps = 0;
  for (const p of data) {
    if (p[0] === null && p[1] === null) {
      gaps++;
      out.push([]);
    } else out.at(-1).push(p);
  }
  return { runs: out, gaps };
}

test('an AVV-711 recording: probe, overview with RPM, the block spectrum, walking the blocks', async () => {
  const app = await openRecording(rec('Pump-Run.wav'));
  const page = app.page;
  try {
    await spectrumTitle(app).waitFor();
    assert.deepEqual(app.dialogs.calls[0].options, {
      multiple: false,
      filters: [{ name: 'WAV файлове', extensions: ['wav'] }],
    });
    assert.match(
      await statusBar(app).innerText(),
      /Recorder\s+Fs: 25600\.00 Hz\s+Frames: 102\s400\s+Block: 4096\s+Overlap: 50%\s+Step: 2048/,
    );
    await page.getByText('| RPM 1500 – 1500').waitFor();
    assert.match(
      await page.getByTestId('recorder-overview-title').innerText(),
      /^Запис: Pump-Run\s*мин: -1\.46 max: 1\.46\s*\| RPM 1500 – 1500$/,
    );
    // One read of the whole recording, reduced to 3000 points; the trend of 99 intervals.
    const overview = await series(app, 'recorder-overview-chart');
    assert.deepEqual(
      overview.map((s) => s.name),
      ['Сигнал', 'RPM'],
    );
    assert.ok(overview[0].data.length <= 3000 && overview[0].data.length > 2900);
    assert.equal(overview[1].data.length, 99);
    assert.ok(overview[1].data.every(([, rpm]) => Math.abs(rpm - 1500) < 1e-6));
    // The block spectrum: 1 m/s² at 100 Hz and 0.5 m/s² at 250 Hz, both on lines of 6.25 Hz.
    assert.equal(await spectrumTitle(app).innerText(), 'Channel 1 · RMS 0.79 m/s² · Hann · Δf: 6.2500 Hz · RPM: 1500');
    const [rms] = await series(app, 'recorder-spectrum-chart');
    const at = (points, hz) => points.find(([f]) => f === hz)[1];
    assert.ok(
      Math.abs(at(rms.data, 100) - Math.SQRT1_2) < 1e-3 && Math.abs(at(rms.data, 250) - 0.5 * Math.SQRT1_2) < 1e-3,
    );
    assert.equal(rms.data.at(-1)[0], 10000); // the file's low-pass filter
    // The hover 5 px beside the narrow peak at 250 Hz snaps to its top.
    const peak = await page.evaluate(() => {
      const box = document.querySelector('[data-testid="recorder-spectrum-chart"]');
      const [x, y] = box.korvaneChart.convertToPixel({ seriesIndex: 0 }, [250, 0.05]);
      const r = box.getBoundingClientRect();
      return { x: r.left + x, y: r.top + y };
    });
    await page.mouse.move(peak.x + 5, peak.y);
    await page.getByText(/^250\.000 Hz/).waitFor();
    await look(app, 'opened');

    // Velocity from acceleration: integrated above max(Δf, the file's HPF of 1 Hz).
    await page.getByRole('button', { name: 'V', exact: true }).click();
    await page.getByText(/ mm\/s · Hann · Δf: 6\.2500 Hz · RPM: 1500 · Integration ≥ 6\.250 Hz$/).waitFor();
    const [velocity] = await series(app, 'recorder-spectrum-chart');
    assert.ok(Math.abs(at(velocity.data, 100) - (Math.SQRT1_2 * 1000) / (2 * Math.PI * 100)) < 1e-3);
    await page.getByRole('button', { name: 'A', exact: true }).click();

    // Walking: a step, the slider to the end, back one step, then auto play stops at the end.
    await page.getByRole('button', { name: 'Стъпка надясно' }).click();
    await blockTitle(app).getByText('0.080–0.240 s').waitFor();
    await page.getByLabel('Позиция в записа').fill('1000');
    await blockTitle(app).getByText('3.840–4.000 s').waitFor();
    await page.getByText('100%', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Стъпка наляво' }).click();
    await blockTitle(app).getByText('3.760–3.920 s').waitFor();
    await page.getByRole('button', { name: 'Auto Play' }).click();
    await blockTitle(app).getByText('3.840–4.000 s').waitFor();
    await page.getByRole('button', { name: 'Auto Play' }).waitFor(); // stopped: the button reads play again

    // Channel 3 records an envelope: no A/V/D spectrum of it.
    await page.getByLabel('Канал').selectOption('2');
    await page.getByText('Error: Тази измерена величина не поддържа A/V/D спектър.').waitFor();

    await page.getByRole('button', { name: 'Информация', exact: true }).click();
    const info = page.getByRole('dialog', { name: 'Информация за WAV' });
    const text = await info.innerText();
    for (const line of [
      'Класификация\navv711_vibration',
      'Канали\n3',
      'Тахоканал\nДа',
      'Открити импулси\n100',
      'Валидни RPM интервали\n99',
      'RPM графика\nВсички изчислени интервали',
      'Точна Fs\n25600 Hz',
      'Продължителност\n4.000 s',
      'koh_ версия\n0x44',
      'HPF / LPF (общи от CH1)\n1 / 10000 Hz',
    ]) {
      assert.ok(text.includes(line), `${line} in ${text}`);
    }
    await look(app, 'information');
    await info.getByRole('button', { name: 'Затвори' }).click();
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test('statistics of the whole recording: table, row pick, CSV file, trend', async () => {
  const app = await openRecording(rec('Pump-Run.wav'));
  const page = app.page;
  try {
    await page.getByRole('button', { name: 'Table', exact: true }).click();
    await page.getByText('Блокове: 49 · Ускорение · Без FFT прозорец').waitFor();
    const rows = page.locator('.recorder-stat-table tbody tr[tabindex]');
    assert.deepEqual(await rows.first().locator('td').allInnerTexts(), [
      '0.080',
      '1500',
      '0.791',
      '1.463',
      '1.850',
      '1.980',
      '0.444',
      '0.628',
      '1.414',
      '1.500',
      '—',
      '—',
      '—',
      '—',
    ]);
    assert.equal(await rows.first().getAttribute('class'), 'is-selected');
    await rows.nth(10).click();
    await blockTitle(app).getByText('0.800–0.960 s').waitFor();
    assert.equal(await rows.nth(10).getAttribute('class'), 'is-selected');
    // The last block: its row is drawn, selected and scrolled into view above the foot.
    await page.getByLabel('Позиция в записа').fill('1000');
    const selected = page.locator('.recorder-stat-table tr.is-selected');
    await selected.getByText('3.920', { exact: true }).waitFor();
    const scroll = await page.locator('.recorder-stat-scroll').boundingBox();
    const row = await selected.boundingBox();
    const foot = await page.locator('.recorder-stat-table tfoot').boundingBox();
    assert.ok(row.y >= scroll.y && row.y + row.height <= foot.y + 1, JSON.stringify({ scroll, row, foot }));
    await look(app, 'table');

    // Velocity: the same job, another list of the table.
    await page.getByRole('button', { name: 'V', exact: true }).click();
    await page.getByText('Блокове: 49 · Скорост · Без FFT прозорец').waitFor();
    const csv = join(dir, 'stat.csv');
    app.dialogs.answer('save', csv);
    await page.getByRole('button', { name: 'Експорт CSV' }).click();
    await page.getByRole('button', { name: 'Експорт CSV' }).waitFor();
    await page.waitForFunction(() => !document.querySelector('.recorder-stat-toolbar button:disabled'));
    // The proposed name in the folder of the recording.
    assert.deepEqual(app.dialogs.calls.at(-1), {
      kind: 'save',
      options: { defaultPath: join(dir, 'Pump-Run_StatTable.csv'), filters: [{ name: 'CSV', extensions: ['csv'] }] },
    });
    const bytes = readFileSync(csv);
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const lines = bytes.subarray(3).toString('utf8').split('\r\n');
    assert.equal(lines.length, 51);
    assert.equal(
      lines[0].split(';').slice(0, 6).join(';'),
      '"Време [s]";"RPM";"Channel 1 (mm/s) rms";"Channel 1 (mm/s) peak";"Channel 1 crestFactor";"Channel 1 kurtosis"',
    );
    assert.match(lines[1], /^"0\.08";"1500(\.\d+)?";"1\.14768\d*";/);
    assert.match(lines[50], /^"Средно";"1500(\.\d+)?";"1\.14768\d*";/);

    await page.getByRole('button', { name: 'Trend', exact: true }).click();
    await page.getByText('Channel 1 · mm/s · Блокове: 49 · Без FFT прозорец').waitFor();
    // The trend's chart comes a few frames after its heading, its lines after its axes.
    let trend = null;
    await until(
      async () => (trend = await series(app, 'recorder-trend-chart'))?.every((s) => s.data.length > 0),
      "the trend's lines",
    );
    assert.deepEqual(
      trend.map((s) => [s.name, s.data.length]),
      [
        ['RPM', 49],
        ['RMS', 49],
        ['Peak', 49],
        ['Crest', 49],
        ['Kurtosis', 49],
      ],
    );
    await look(app, 'trend');
  } finally {
    await app.close();
  }
});

test('a long recording: sampled overview, statistics with progress, cancel and a new run', async () => {
  const app = await openRecording(rec('Run-Up.wav'));
  const page = app.page;
  try {
    await page.getByText('Извадков обзор — непълен').waitFor();
    assert.match(await page.getByTestId('recorder-overview-title').innerText(), /≈ мин: -1\.5 max: 1\.5/);
    // The 2,000,000 frames as 80 windows: one line of 80 runs of at most 40 points, a gap point
    // between two runs, drawn without symbols, bridges over the gaps, fill or sampling.
    const overview = await series(app, 'recorder-overview-chart');
    assert.deepEqual(
      overview.map((s) => s.name),
      ['Сигнал', 'RPM'],
    );
    const [signal] = overview;
    assert.deepEqual(
      [signal.showSymbol, signal.connectNulls, signal.sampling, signal.areaStyle, signal.stack],
      [false, false, 'none', undefined, undefined],
    );
    const line = runs(signal.data);
    assert.equal(line.gaps, 79);
    assert.equal(line.runs.length, 80);
    assert.ok(
      line.runs.every(
        (r) => r.length >= 1 && r.length <= 40 && r.every(([t, v]) => Number.isFinite(t) && Number.isFinite(v)),
      ),
      JSON.stringify(line.runs.map((r) => r.length)),
    );

    // Large blocks with 90 % overlap; the job is held at its progress message until the page has
    // cancelled it, so that the cancel surely comes while it runs.
    await app.backend.holdChannels(true);
    await page.getByRole('button', { name: 'Настройки' }).click();
    const settings = page.getByRole('dialog', { name: 'Настройки на Recorder' });
    await settings.getByLabel('Времевия блок').selectOption('65536');
    await settings.getByLabel('Припокриване').selectOption('90');
    await settings.getByRole('button', { name: 'Затвори' }).click();
    await page.getByRole('button', { name: 'Table', exact: true }).click();
    await statusBar(app)
      .getByText(/A\/V\/D: \d+\/297 \(\d+%\)/)
      .waitFor();
    await look(app, 'statistics-progress');
    const cancels = app.commands.filter((c) => c === 'recorder_cancel_statistics').length;
    await statusBar(app).getByRole('button', { name: 'Прекрати' }).click();
    await statusBar(app).getByText('A/V/D: прекратено').waitFor();
    await page.getByText('Изчислението е прекратено.').waitFor();
    await until(
      () => app.commands.filter((c) => c === 'recorder_cancel_statistics').length > cancels,
      'the cancel sent',
    );
    await app.backend.holdChannels(false);
    await page.getByRole('button', { name: 'Изчисли' }).first().click();
    await page.getByText('Блокове: 297 · Ускорение · Без FFT прозорец').waitFor();
    assert.equal(await statusBar(app).getByText('A/V/D').count(), 0);
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test('a statistics job whose recording is rewritten in place with the same size stops with its message', async () => {
  // A copy of its own: the other tests read the recording as written.
  const file = join(dir, 'Rewritten.wav');
  copyFileSync(rec('Run-Up.wav'), file);
  // Held at its first progress message, after the probe of the opened file and before the
  // first block is read.
  const app = await openApp({ viewport: { width: 1280, height: 860 } });
  const page = app.page;
  try {
    await app.backend.holdChannels(true);
    await page.getByRole('button', { name: 'Recorder' }).click();
    app.dialogs.answer('open', file);
    await page.getByRole('button', { name: 'Отвори WAV запис' }).click();
    await page.getByRole('button', { name: 'Table', exact: true }).click();
    await statusBar(app)
      .getByText(/A\/V\/D: 0\/\d+ \(0%\)/)
      .waitFor();
    // Zeros over part of the samples; the same size, a later modification time.
    const { size, atime, mtime } = statSync(file);
    const fd = openSync(file, 'r+');
    writeSync(fd, Buffer.alloc(1 << 16), 0, 1 << 16, Math.floor(size / 2));
    closeSync(fd);
    utimesSync(file, atime, new Date(mtime.getTime() + 1000));
    assert.equal(statSync(file).size, size);
    await app.backend.holdChannels(false);
    // The job's end: its message, or a table.
    const failed = page.getByText(/^Грешка: /);
    await page.locator('.recorder-stat-table').or(failed).waitFor();
    assert.equal(await page.locator('.recorder-stat-table').count(), 0, 'a table of the job');
    const message = 'WAV changed during statistics analysis; reopen the recording';
    assert.equal(await failed.innerText(), `Грешка: ${message}`);
    assert.match(await statusBar(app).innerText(), new RegExp(`A/V/D: ${message}`));
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test('the sampled overview of a long recording draws each window apart, nothing between two; its title is whole in its tooltip', async () => {
  const app = await openRecording(rec('Run-Up.wav'));
  const page = app.page;
  try {
    await page.getByText('Извадков обзор — непълен').waitFor();
    await settled(app);
    const chart = page.getByTestId('recorder-overview-chart');
    // The columns of each window's points, the rows of the plot.
    const at = await chart.evaluate((box) => {
      const c = box.korvaneChart;
      const grid = c.getModel().getComponent('grid', 0).coordinateSystem.getRect();
      const windows = [];
      for (const p of c.getOption().series[0].data) {
        if (p[0] === null) windows.push(null);
        else {
          const [x] = c.convertToPixel({ xAxisIndex: 0, yAxisIndex: 0 }, [p[0], 0]);
          const last = windows.at(-1);
          if (!last) windows.push([x, x]);
          else last[1] = x;
        }
      }
      return { windows: windows.filter(Boolean), top: Math.ceil(grid.y), bottom: Math.floor(grid.y + grid.height) };
    });
    const image = readPng(await chart.screenshot());
    // The signal's blue (#3e91cb), not the RPM line's orange, the block's marks or the grid's grey.
    const blue = ([r, g, b]) => b - r > 60 && b > 120;
    const column = (x) =>
      Array.from({ length: at.bottom - at.top }, (_, i) => image.pixel(x, at.top + i)).filter(blue).length;
    // A window's stroke, a pixel or two wide, in the columns of its points (the first window lies
    // under the current block's line at the plot's left edge).
    const stroke = ([a, b]) => Math.max(...[-1, 0, 1, 2].map((d) => column(Math.floor(a) + d)), column(Math.ceil(b)));
    const drawn = at.windows.slice(1).filter((w) => stroke(w) > 0).length;
    const between = [];
    for (let k = 1; k < at.windows.length; k++) {
      const x = Math.round((at.windows[k - 1][1] + at.windows[k][0]) / 2);
      if (column(x) > 0) between.push(x);
    }
    assert.equal(at.windows.length, 80);
    assert.ok(at.windows[1][0] - at.windows[0][1] > 6, JSON.stringify(at.windows.slice(0, 2)));
    assert.deepEqual({ drawn, between }, { drawn: 79, between: [] });
    await look(app, 'sampled-overview');

    // The title's tooltip: its head and each note after a blank (a narrow pane cuts the line).
    const { tip, shown } = await page.getByTestId('recorder-overview-title').evaluate((e) => {
      const nodes = [...e.childNodes];
      const head = nodes
        .filter((n) => n.nodeName !== 'SMALL')
        .map((n) => n.textContent)
        .join('');
      return {
        tip: e.title,
        shown: [head, ...nodes.filter((n) => n.nodeName === 'SMALL').map((n) => n.textContent)].join(' '),
      };
    });
    assert.equal(tip, shown);
    assert.match(tip, /^Запис: Run-Up ≈ мин: -1\.5 max: 1\.5 \| RPM .+ Извадков обзор — непълен$/);
  } finally {
    await app.close();
  }
});

test('recordings that enable nothing: another WAV kind, and an AVV-711 file without samples', async () => {
  const app = await openRecording(rec('plain.wav'));
  const page = app.page;
  try {
    await page
      .getByText('Този WAV не е потвърден AVV-711 вибрационен запис. Не се интерпретира като измерване.')
      .waitFor();
    assert.equal(await page.getByText('Няма зареден вибрационен WAV').count(), 1);
    const channels = page.getByLabel('Канал');
    assert.ok(await channels.isDisabled());
    assert.deepEqual(await channels.locator('option').allInnerTexts(), ['Channel 1']);
    assert.ok(await page.getByRole('button', { name: 'ASA', exact: true }).isDisabled());
    await page.getByRole('button', { name: 'Информация', exact: true }).click();
    assert.match(await page.getByRole('dialog').innerText(), /Класификация\ngeneric_wav/);
    await page.getByRole('dialog').getByRole('button', { name: 'Затвори' }).click();

    app.dialogs.answer('open', rec('Empty.wav'));
    await page.getByRole('button', { name: 'Отвори WAV запис' }).click();
    await page
      .getByTestId('recorder-view-message')
      .getByText('Requested frames [0, 1) exceed available 0 frames')
      .waitFor();
    assert.match(await statusBar(app).innerText(), /Frames: 0\s+Block: 1\s+Overlap: 50%\s+Step: 1/);

    // Leaving the mode keeps the path; coming back probes it again.
    await page.getByRole('button', { name: 'Recorder' }).click();
    await page.getByRole('button', { name: 'Recorder' }).click();
    await page.getByText('Запис: Empty').waitFor();
  } finally {
    await app.close();
  }
});

test('the 3D waterfall: slices over the recording, a frozen time profile and the frequency slice', async () => {
  const app = await openRecording(rec('Pump-Run.wav'));
  const page = app.page;
  // The 3D scene as drawn (two frames on), and the colours in it.
  const scene = () =>
    page.evaluate(async () => {
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const box = document.querySelector('[data-testid="recorder-waterfall-canvas"]');
      return [...box.querySelectorAll('canvas')].find((c) => c.getContext('webgl')).toDataURL('image/png');
    });
  const png = (url) => readPng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
  const sceneColours = async () => {
    const image = png(await scene());
    const colours = new Set();
    for (let y = 0; y < image.height; y += 2)
      for (let x = 0; x < image.width; x += 2)
        colours.add(
          image
            .pixel(x, y)
            .map((v) => v.toString(16).padStart(2, '0'))
            .join(''),
        );
    return colours;
  };
  try {
    await spectrumTitle(app).waitFor();
    // Slices are drawn while the others are still read: with the 11th read held, the first ten
    // are in the scene.
    const held = app.holdReplies('recorder_read_wav_block', 10);
    await page.getByRole('button', { name: '3D Waterfall' }).click();
    await page.getByText('3D Waterfall · Channel 1 · 10/49 блока').waitFor();
    const partly = await series(app, 'recorder-waterfall-canvas');
    assert.deepEqual(
      partly.slice(0, 11).map((s) => s.data.length > 0),
      [...Array(10).fill(true), false],
    );
    assert.ok((await sceneColours()).has('328dc7'), 'the first slices drawn');
    held.release();
    await page.getByText('3D Waterfall · Channel 1 · 49/49 блока').waitFor();
    // The slices are drawn a frame after they come: the last drawing follows the count.
    await until(
      async () => (await series(app, 'recorder-waterfall-canvas')).slice(0, 49).every((s) => s.data.length > 0),
      'every slice drawn',
    );
    const wf = await series(app, 'recorder-waterfall-canvas');
    assert.equal(wf.length, 50);
    assert.deepEqual([wf[0].id, wf[48].id, wf[49].id], ['rec-wf-0', 'rec-wf-48', 'rec-wf-time-profile']);
    assert.equal(wf[0].type, 'line3D');

    // Drawn slice by slice (lines kept, moved with the axes), the scene is the one that drawing the
    // same option at once gives.
    const stepwise = png(await scene());
    await page.evaluate(() => {
      const chart = document.querySelector('[data-testid="recorder-waterfall-canvas"]').korvaneChart;
      chart.setOption(chart.getOption(), { notMerge: true });
    });
    const atOnce = png(await scene());
    assert.deepEqual([stepwise.width, stepwise.height], [atOnce.width, atOnce.height]);
    let differing = 0;
    let drawn = 0;
    for (let y = 0; y < atOnce.height; y++)
      for (let x = 0; x < atOnce.width; x++) {
        const [a, b] = [stepwise.pixel(x, y), atOnce.pixel(x, y)];
        if (Math.max(...a.map((v, k) => Math.abs(v - b[k]))) > 48) differing++;
        if (b.some((v, k) => v !== atOnce.pixel(0, 0)[k])) drawn++;
      }
    assert.ok(drawn > 0.05 * atOnce.width * atOnce.height, 'the scene is drawn');
    assert.ok(differing <= 0.002 * drawn, `${differing} of ${drawn} drawn pixels differ`);

    // Hover along the canvas until a slice line is under the pointer: the point's tooltip, and the
    // time profile at its frequency drawn as the scene's only change (no axis pointer lines: no
    // pixel turns to a grey of the axes' colour).
    const unhovered = png(await scene());
    const box = await page.getByTestId('recorder-waterfall-canvas').boundingBox();
    const selected = page.getByText(/Избрана честота: \d+\.\d\d Hz/);
    for (let i = 0; i < 60 && !(await selected.count()); i++) {
      await page.mouse.move(box.x + box.width * (0.36 + 0.005 * i), box.y + box.height * (0.55 + 0.004 * i));
      await settled(app);
    }
    await selected.waitFor();
    await page.getByText(/^\d+\.\d{3} s · \d+\.\d\d Hz · \S+ \S+$/).waitFor();
    await until(async () => (await sceneColours()).has('e87519'), 'the time profile drawn');
    const hovered = png(await scene());
    let changed = 0;
    let grey = 0;
    for (let y = 0; y < hovered.height; y++)
      for (let x = 0; x < hovered.width; x++) {
        const [a, b] = [unhovered.pixel(x, y), hovered.pixel(x, y)];
        if (a.every((v, k) => v === b[k])) continue;
        changed++;
        if (b[0] === b[1] && b[1] === b[2] && b[0] < 0xc0) grey++;
      }
    assert.ok(changed > 0, 'the profile changes the scene');
    assert.equal(grey, 0, `${grey} of ${changed} changed pixels grey`);
    await page.keyboard.press('Space');
    await page.getByRole('button', { name: 'View' }).click();
    await page.getByTestId('recorder-frequency-slice').waitFor();
    const [slice] = await series(app, 'recorder-frequency-slice');
    assert.equal(slice.name, 'Frequency Slice');
    assert.equal(slice.data.length, 49);
    const before = await selected.innerText();
    await page.getByRole('button', { name: 'Честота + Δf' }).click();
    assert.notEqual(await selected.innerText(), before);
    await look(app, 'waterfall');
    assert.deepEqual(
      app.consoleErrors.filter((e) => !e.includes('GL Driver')),
      [],
    );
  } finally {
    await app.close();
  }
});

test("the 3D waterfall's tooltip is drawn in the theme's colours, light and dark", async () => {
  const app = await openRecording(rec('Pump-Run.wav'), { viewport: { width: 800, height: 600 } });
  try {
    await spectrumTitle(app).waitFor();
    await app.page.getByRole('button', { name: '3D Waterfall' }).click();
    await app.page.getByText('3D Waterfall · Channel 1 · 49/49 блока').waitFor();
    const tips = await tooltip3dInEachTheme(app, 'recorder-waterfall-canvas', [0.3, 0.5], [0.004, 0.003]);
    for (const [theme, tip] of Object.entries(tips)) {
      assert.match(tip.text, /^\d+\.\d{3} s · \d+\.\d\d Hz · \S+ \S+$/);
      assert.deepEqual(
        { background: tip.background, border: tip.border, color: tip.color },
        TOOLTIP_COLOURS[theme],
        theme,
      );
    }
    await look(app, 'waterfall-dark-tooltip');
  } finally {
    await app.close();
  }
});

test('without WebGL the waterfall says so', async () => {
  const app = await openRecording(rec('Pump-Run.wav'));
  const page = app.page;
  try {
    await spectrumTitle(app).waitFor();
    await page.evaluate(() => {
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl' || kind === 'webgl2' ? null : original.call(this, kind, ...rest);
      };
    });
    await page.getByRole('button', { name: '3D Waterfall' }).click();
    await page.getByText('3D Waterfall: Error: WebGL не е наличен.').waitFor();
    // The slices are still read and counted.
    await page.getByText('3D Waterfall · Channel 1 · 49/49 блока').waitFor();
  } finally {
    await app.close();
  }
});

test('the recorder in the dark theme', async () => {
  const app = await openRecording(rec('Run-Up.wav'), { colorScheme: 'dark' });
  try {
    await spectrumTitle(app).waitFor();
    await app.page.getByRole('button', { name: 'Table', exact: true }).click();
    await app.page.getByText(/Блокове: \d+ · Ускорение/).waitFor();
    await look(app, 'dark-table');
    await app.page.getByRole('button', { name: 'Spectrum', exact: true }).click();
    await spectrumTitle(app).waitFor();
    await look(app, 'dark-spectrum');
    const background = await app.page.evaluate(
      () => getComputedStyle(document.querySelector('.recorder-view')).backgroundColor,
    );
    assert.equal(background, 'rgb(41, 47, 54)');
  } finally {
    await app.close();
  }
});
