// Texts from files that are hard to show: names that hold a right-to-left override without its
// closing mark turn none of the page's text around them (read as the page draws it, in the saved
// chart image and in the PDF report), and very long names are cut where they stand without
// widening the page or shrinking the chart. KORVANE_SCREENSHOTS=DIR keeps a screenshot of each look.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openApp, settled, until, writeFixture } from '../lib/harness.mjs';
import { wholePng } from '../lib/png.mjs';

const RLO = '\u202e';
const FSI = '\u2068';
const PDI = '\u2069';
const LRM = '\u200e';

let dir;
let files;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'korvane-file-texts-'));
  writeFixture('hostile-names', dir);
  // The file names hold the override too (the ATFX names its DAT file itself).
  files = {
    turned: join(dir, `Turned${RLO}-01.atfx`),
    long: join(dir, 'Long-names.atfx'),
    recording: join(dir, `Pump${RLO}-Run.wav`),
  };
  copyFileSync(join(dir, 'Turned.atfx'), files.turned);
  writeFixture('avv711-wav', files.recording);
});
after(() => rmSync(dir, { recursive: true, force: true }));

const CHART = 'ci-1';

async function look(app, name) {
  const out = process.env.KORVANE_SCREENSHOTS;
  if (out) await app.page.screenshot({ path: join(out, `${name}.png`) });
}

async function openFile(app, path) {
  app.dialogs.answer('open', path);
  await app.page.getByRole('button', { name: 'Отвори файл' }).click();
  await app.page.waitForFunction((id) => document.querySelector(`[data-testid="chart-${id}"]`)?.korvaneChart, CHART);
  await settled(app);
}

const TEXT_ORDER = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', 'lib', 'text_order.js'), 'utf8');

// The left edges of the characters of `text` as the page draws them, found in a text node under `root`.
async function charLefts(locator, text) {
  await locator.page().evaluate(TEXT_ORDER);
  return locator.evaluate((root, text) => textLefts(root, text), text);
}

function assertLeftToRight(lefts, what) {
  assert.ok(lefts, `${what} is shown`);
  for (let i = 1; i < lefts.length; i++) assert.ok(lefts[i] > lefts[i - 1], `${what} reads left to right: ${lefts}`);
}

// The texts the export worker draws on its canvases from now on (its next images).
async function recordDrawnTexts(worker) {
  await worker.evaluate(() => {
    self.drawnTexts = [];
    const fill = OffscreenCanvasRenderingContext2D.prototype.fillText;
    OffscreenCanvasRenderingContext2D.prototype.fillText = function (text, ...at) {
      self.drawnTexts.push(String(text));
      return fill.call(this, text, ...at);
    };
  });
}

async function savePng(app, path) {
  const box = await app.page.getByTestId(`chart-${CHART}`).boundingBox();
  app.dialogs.answer('save', path);
  await app.page.mouse.click(box.x + box.width * 0.6, box.y + box.height * 0.5, { button: 'right' });
  await app.page.locator('.context-menu .menu-item').filter({ hasText: 'Запиши графиката' }).click();
  await wholePng(path);
}

test('names with a right-to-left override turn no text around them: page, chart image and report', async () => {
  const app = await openApp({ viewport: { width: 1280, height: 775 } });
  try {
    await openFile(app, files.turned);
    await look(app, 'file-texts-turned');
    // The measurement time after the file name, the RMS value after the channel name.
    const source = app.page.locator('.chart-source');
    assertLeftToRight(await charLefts(source, '31.01.2024 12:30:45'), 'the measurement time');
    assert.equal(await source.getAttribute('title'), `${LRM}${FSI}${files.turned}\u202c${PDI}${LRM}`);
    assertLeftToRight(await charLefts(app.page.locator('.chart-rms-entry').first(), '9.941'), 'the RMS value');
    const [name, value] = await Promise.all(
      ['bdi', 'b'].map((s) => app.page.locator(`.chart-rms-entry >> nth=0 >> ${s}`).first().boundingBox()),
    );
    assert.ok(name.x + name.width <= value.x, 'the RMS value stands right of the channel name');
    // The chart on screen: the unit isolated in the y axis name, the page's words whole after it.
    const yName = await app.page.evaluate(
      (id) => document.querySelector(`[data-testid="chart-${id}"]`).korvaneChart.getOption().yAxis[0].name,
      CHART,
    );
    assert.equal(yName, `Амплитуда [${LRM}${FSI}\u05d0${RLO}mm/s\u202c${PDI}${LRM} RMS]`);

    // The chart image: its canvas texts isolate the names (the legend) and the unit.
    const png = join(dir, 'turned.png');
    await savePng(app, png);
    const worker = app.page.workers()[0];
    await recordDrawnTexts(worker);
    await savePng(app, png);
    const drawn = await worker.evaluate(() => self.drawnTexts);
    for (const text of [
      yName,
      `${LRM}${FSI}${RLO}Left 1500\u202c${PDI}${LRM}`,
      `${LRM}${FSI}Right ${RLO}2500\u202c${PDI}${LRM}`,
    ])
      assert.ok(drawn.includes(text), `${JSON.stringify(text)} in ${JSON.stringify(drawn)}`);
    // The canvas honours the marks around the name: the override ends where the name ends, and
    // the digits after it stay on the page's side.
    const isolation = await worker.evaluate(`${TEXT_ORDER}\ncanvasKeepsOrder()`);
    assert.deepEqual(isolation, { isolated: true, open: false });

    // The report: the PDF writer lays out a run of right-to-left letters backwards; the unit's
    // run keeps the page's words around it in order.
    await app.page.getByRole('button', { name: 'Обороти и честотен анализ (1X)' }).first().click();
    await app.page.getByRole('button', { name: 'Frequency analysis ▼' }).click();
    await app.page.getByPlaceholder('RPM').fill('1500');
    await app.page.locator('.fa-table tbody tr').first().waitFor();
    await app.page.waitForFunction(() => !document.querySelector('.fa-export').disabled);
    const table = app.page.locator('.fa-table tbody tr').first().locator('td').nth(2);
    assertLeftToRight(await charLefts(table, ' RMS'), 'the amplitude type after the unit');
    const [unit, type] = await table.evaluate((td) => {
      const bdi = td.querySelector('bdi').getBoundingClientRect();
      const r = document.createRange();
      r.setStart(td.querySelector('bdi').nextSibling, 1);
      r.setEnd(td.querySelector('bdi').nextSibling, 4);
      return [bdi.right, r.getBoundingClientRect().left];
    });
    assert.ok(unit <= type, 'the amplitude type stands right of the unit');
    const pdf = join(dir, 'turned.pdf');
    app.dialogs.answer('save', pdf);
    const calls = app.dialogs.calls.length;
    await app.page.getByRole('button', { name: 'Експорт на Frequency Analysis отчет (PDF)' }).click();
    await until(() => app.dialogs.calls.length > calls, 'the save dialog');
    await app.page.waitForFunction(() => document.querySelector('.fa-export').getAttribute('aria-busy') === 'false');
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    assert.match(text, /Файл: Turned-01\.atfx\s+\|\s+Канал: Left 1500\s+\|\s+Значещи: \d+/);
    assert.match(text, /12:30:45\s+\S+ RMS$/m);
    assert.match(text, /\[\S+ RMS\]/);
    assert.doesNotMatch(text, /SMR/);
    assert.deepEqual(app.alerts, []);
  } finally {
    await app.close();
  }
});

test("the recorder's title: a file name with a right-to-left override leaves the RPM range in order", async () => {
  const app = await openApp({ viewport: { width: 1280, height: 775 } });
  try {
    await app.page.getByRole('button', { name: 'Recorder' }).click();
    app.dialogs.answer('open', files.recording);
    await app.page.getByRole('button', { name: 'Отвори WAV запис' }).click();
    const title = app.page.getByTestId('recorder-overview-title');
    await title.getByText('| RPM 1500 – 1500').waitFor();
    await look(app, 'file-texts-recorder');
    assertLeftToRight(await charLefts(title, '1500 – 1500'), 'the RPM range');
    assertLeftToRight(await charLefts(title, 'мин:'), 'the range note');
    const [name, note] = await Promise.all([
      title.locator('bdi').boundingBox(),
      title.locator('small').first().boundingBox(),
    ]);
    assert.ok(name.x + name.width <= note.x, 'the notes stand right of the name');
  } finally {
    await app.close();
  }
});

function assertInWindow(r, viewport) {
  assert.ok(
    r.x >= 0 && r.y >= 0 && r.x + r.width <= viewport.width && r.y + r.height <= viewport.height,
    `tooltip at ${JSON.stringify(r)}`,
  );
}

// Whether any element of the page scrolls sideways, the chart box's width and where it ends below.
function layout(app) {
  return app.page.evaluate((id) => {
    const sideways = [];
    for (const el of document.querySelectorAll('*')) {
      const s = getComputedStyle(el);
      if (el.scrollWidth > el.clientWidth + 1 && ['auto', 'scroll'].includes(s.overflowX)) sideways.push(el.className);
    }
    const page = document.scrollingElement;
    if (page.scrollWidth > page.clientWidth) sideways.push('page');
    const box = document.querySelector(`[data-testid="chart-${id}"]`).getBoundingClientRect();
    return { sideways, chart: box.width, bottom: box.bottom };
  }, CHART);
}

// The box of the y axis name and the left end of the toolbox on the chart's canvas.
function yNameAndToolbox(app) {
  return app.page.evaluate((id) => {
    const chart = document.querySelector(`[data-testid="chart-${id}"]`).korvaneChart;
    const toolbox = chart.getViewOfComponentModel(chart.getModel().getComponent('toolbox')).group.getBoundingRect();
    const group = chart.getViewOfComponentModel(chart.getModel().getComponent('toolbox')).group;
    let name = null;
    for (const el of chart.getZr().storage.getDisplayList()) {
      if (!String(el.style?.text ?? '').startsWith('Амплитуда [')) continue;
      name = el.getBoundingRect().clone();
      name.applyTransform(el.getComputedTransform());
    }
    return { name, toolboxLeft: toolbox.x + group.x };
  }, CHART);
}

for (const viewport of [
  { width: 1280, height: 775 },
  { width: 800, height: 600 },
]) {
  test(`very long names at ${viewport.width}×${viewport.height}: no sideways scroll, the chart keeps its width, the unit clear of the toolbox`, async () => {
    const app = await openApp({ viewport });
    try {
      await openFile(app, files.turned);
      const short = await layout(app);
      await openFile(app, files.long);
      await look(app, `file-texts-long-${viewport.width}`);
      const long = await layout(app);
      assert.deepEqual([long.sideways, long.chart], [[], short.chart]);
      assert.ok(long.bottom <= viewport.height, `the chart ends at ${long.bottom}, inside the window`);
      const { name, toolboxLeft } = await yNameAndToolbox(app);
      assert.ok(
        name && name.x + name.width < toolboxLeft,
        `the y axis name ends at ${name?.x + name?.width}, the toolbox starts at ${toolboxLeft}`,
      );
      // The cut name is whole in its tooltip, which stays inside the window.
      const chartBox = await app.page.getByTestId(`chart-${CHART}`).boundingBox();
      await app.page.mouse.move(chartBox.x + name.x + name.width / 2, chartBox.y + name.y + name.height / 2);
      const nameTip = app.page.locator('.marker-tip');
      await nameTip.waitFor();
      await look(app, `file-texts-long-name-tip-${viewport.width}`);
      assert.match(await nameTip.textContent(), /^Амплитуда \[mm\/s per unit .{2950,} END RMS\]$/);
      assertInWindow(await nameTip.boundingBox(), viewport);
      await app.page.mouse.move(1, 1);
      await nameTip.waitFor({ state: 'detached' });
      // Cut where they stand, whole in their tooltips.
      const label = app.page.locator('.chart-channel bdi').first();
      assert.equal((await label.getAttribute('title')).length, 10000);
      assert.ok((await label.boundingBox()).width < viewport.width / 2);

      // The cursor's readout stays inside the window.
      const box = await app.page.getByTestId(`chart-${CHART}`).boundingBox();
      await app.page.mouse.move(box.x + box.width * 0.2, box.y + box.height * 0.5);
      const tip = app.page.locator('.korvane-tooltip').first();
      await tip.waitFor({ state: 'visible' });
      assertInWindow(await tip.boundingBox(), viewport);

      // The frequency analysis lists the channels by name: the select is cut too.
      await app.page.getByRole('button', { name: 'Обороти и честотен анализ (1X)' }).first().click();
      await app.page.getByRole('button', { name: 'Frequency analysis ▼' }).click();
      await app.page.getByTestId('frequency-analysis-panel').waitFor();
      await settled(app);
      await look(app, `file-texts-long-analysis-${viewport.width}`);
      const withPanel = await layout(app);
      assert.deepEqual(withPanel.sideways, []);
      assert.equal(withPanel.chart, short.chart);

      // The file information shows the names whole, wrapped inside its panel.
      await app.page.getByRole('button', { name: 'Език' }).click({ button: 'right' });
      await app.page.getByRole('dialog').waitFor();
      await look(app, `file-texts-long-info-${viewport.width}`);
      assert.deepEqual((await layout(app)).sideways, []);
      assert.deepEqual(app.alerts, []);
    } finally {
      await app.close();
    }
  });
}
