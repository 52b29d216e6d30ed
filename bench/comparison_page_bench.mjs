// Comparison page benchmark (run on demand), in headless Chromium through the page tests' harness
// and the real back end: four spectra of 12,800 lines (bench/Bench-01_{A,B,C,D}.fft of
// `korvane-fixture page-measurements`) ticked until the 2D chart has drawn them, against the four
// read_comparison_spectrum calls alone through the same bridge; the frame time of a cursor move
// against an idle frame; the 3D waterfall of the four until its first render, and until it is
// drawn again with the last one unticked, against a drawing at rest.
//   node bench/comparison_page_bench.mjs   (needs ui/dist, build/korvane-invoke, build/korvane-fixture)
import { mkdtempSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openApp, writeFixture } from '../tests/e2e/lib/harness.mjs';

const frames = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'page_frames.js'), 'utf8');
const dir = realpathSync(mkdtempSync(join(tmpdir(), 'korvane-compare-bench-')));

// In the page, with the helpers of page_frames.js in scope: `paths` are listed; returns the
// medians of each figure.
async function measure(paths) {
  const post = (cmd, args) => window.webkit.messageHandlers.korvane.postMessage({ cmd, args: JSON.stringify(args) });
  const boxes = () => [...document.querySelectorAll('.comparison-spectrum-row input')];
  const chart = () => document.querySelector('[data-testid="comparison-chart"]')?.korvaneChart;
  const drawn = (n) => () => chart()?.getOption().series.length === n;

  const parse = (r) => (typeof r === 'string' ? JSON.parse(r) : r);
  const listed = await Promise.all(paths.map((p) => post('read_comparison_file_metadata', { filePath: p })));
  const channelIds = listed.map((m) => parse(m).channels[0].id);
  const tick = [];
  const read = [];
  let points = 0;
  for (let round = 0; round < 5; round++) {
    const r0 = performance.now();
    const replies = await Promise.all(paths.map((p, i) => post('read_comparison_spectrum', { filePath: p, channelId: channelIds[i] })));
    read.push(performance.now() - r0);
    points = replies.map((r) => parse(r).points.length).reduce((a, b) => a + b, 0);

    // A fresh view each round (away to the viewer and back), so every spectrum is fetched again.
    document.querySelector('[aria-label="Сравнение"]').click();
    await frame();
    document.querySelector('[aria-label="Сравнение"]').click();
    await until(() => boxes().length === paths.length);
    for (const b of boxes()) if (b.checked) b.click();
    await until(() => !chart());
    const t0 = performance.now();
    for (const b of boxes()) b.click();
    await until(drawn(paths.length));
    await frame();
    await frame();
    tick.push(performance.now() - t0);
  }

  const box = document.querySelector('[data-testid="comparison-chart"]');
  const rect = box.getBoundingClientRect();
  const target = box.querySelector('canvas');
  const idle = await frameWork(chart(), target, rect, false);
  const move = await frameWork(chart(), target, rect, true);
  if (!/Hz/.test(document.querySelector(".comparison-chart-tooltip").innerText)) throw new Error('the cursor moves showed no reading');

  const w0 = performance.now();
  [...document.querySelectorAll('.comparison-chart-mode button')][1].click();
  await until(() => document.querySelector('[data-testid="comparison-waterfall"]')?.korvaneChart?.getOption()?.series?.length === paths.length);
  const waterfall = document.querySelector('[data-testid="comparison-waterfall"]').korvaneChart;
  await new Promise((resolve) => {
    waterfall.on('finished', resolve);
    waterfall.getZr().refresh();
  });
  const waterfallMs = performance.now() - w0;
  // The drawing of the next 'finished' after `act`.
  const finished = (act) =>
    new Promise((resolve) => {
      const t = performance.now();
      const done = () => {
        waterfall.off('finished', done);
        resolve(performance.now() - t);
      };
      waterfall.on('finished', done);
      act();
    });
  const rest = [];
  for (let i = 0; i < 5; i++) {
    await frame();
    rest.push(await finished(() => waterfall.getZr().refresh()));
  }
  // The last spectrum unticked: one line fewer and a Measurement axis of other ticks; the lines
  // drawn before are kept as they are drawn (moved with the axis).
  const u0 = performance.now();
  boxes().at(-1).click();
  await until(() => waterfall.getOption().series.length === paths.length - 1);
  await finished(() => waterfall.getZr().refresh());
  const untickMs = performance.now() - u0;
  return { points, tickMs: median(tick), readMs: median(read), cursorFrameMs: move, idleFrameMs: idle, waterfallMs, restMs: median(rest), untickMs };
}

try {
  writeFixture('page-measurements', dir);
  const paths = ['A', 'B', 'C', 'D'].map((s) => join(dir, 'bench', `Bench-01_${s}.fft`));
  const app = await openApp({ viewport: { width: 1280, height: 800 } });
  try {
    await app.page.getByRole('button', { name: 'Сравнение' }).click();
    app.dialogs.answer('open', paths);
    await app.page.getByRole('button', { name: 'Добави файл/ове' }).click();
    await app.page.waitForFunction((n) => document.querySelectorAll('.comparison-spectrum-row').length === n, paths.length);
    const r = await app.page.evaluate(`(async () => {\n${frames}\nreturn (${measure})(${JSON.stringify(paths)});\n})()`);
    console.log(`Chromium: ${paths.length} spectra, ${r.points} points`);
    console.log(`  tick to drawn chart   ${r.tickMs.toFixed(1)} ms   (read_comparison_spectrum ×${paths.length} alone ${r.readMs.toFixed(1)} ms, ratio ${(r.tickMs / r.readMs).toFixed(2)})`);
    console.log(`  cursor move frame     ${r.cursorFrameMs.toFixed(2)} ms   (idle frame ${r.idleFrameMs.toFixed(2)} ms)`);
    console.log(`  3D waterfall shown    ${r.waterfallMs.toFixed(1)} ms   (a drawing at rest ${r.restMs.toFixed(1)} ms)`);
    console.log(`  3D, last one unticked ${r.untickMs.toFixed(1)} ms   (the other lines kept; ${(r.untickMs / r.restMs).toFixed(1)}× a drawing at rest)`);
  } finally {
    await app.close();
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
