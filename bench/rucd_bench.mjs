// RUCD view benchmark (run on demand): for the long run-up of `korvane-fixture rucd-bench` (three
// channels, 6,001 rows, 24 series of 6,001 points a chart), in headless Chromium (page tests'
// harness, real back end), the time from the drop to the drawn Bode chart, to a new component, to
// the drawn Nyquist chart, and from "Calculate" to the drawn circle-fit chart. The reference of the
// same run is the read_rucd call alone through the same bridge (reply parsed).
//   node bench/rucd_bench.mjs        (needs ui/dist, build/korvane-invoke, build/korvane-fixture)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, writeFixture } from '../tests/e2e/lib/harness.mjs';

// In the page: the body of an async function with `path` in scope.
const measure = `
const until = (test, ms = 60000) => new Promise((resolve, reject) => {
  const end = performance.now() + ms;
  const step = () => (test() ? resolve() : performance.now() > end ? reject(new Error('timed out')) : requestAnimationFrame(step));
  step();
});
const frame = () => new Promise((r) => requestAnimationFrame(r));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const chart = (id) => document.querySelector('[data-testid="' + id + '"]')?.korvaneChart;
const titled = (id, text) => () => chart(id) && !chart(id).isDisposed() && chart(id).getOption().title[0].text === text;
const button = (text) => [...document.querySelectorAll('.rucd-view button')].find((b) => b.textContent === text);
// Time from \`act\` until \`ready\` holds and two more frames were drawn.
const timed = async (act, ready) => {
  const t0 = performance.now();
  act();
  await until(ready);
  await frame();
  await frame();
  return performance.now() - t0;
};

await until(() => document.querySelector('.app'));
await new Promise((r) => setTimeout(r, 300));
// The page's drop listener is its third shell channel ("drag-drop").
const drop = () => window.__korvane.deliver(3, { event: 'drag-drop', id: 0, payload: { paths: [path], position: { x: 0, y: 0 } } });

const read = [], open = [], component = [], nyquist = [], fit = [];
let rows = 0;
for (let i = 0; i < 5; i++) {
  const r0 = performance.now();
  const reply = await window.webkit.messageHandlers.korvane.postMessage({ cmd: 'read_rucd', args: JSON.stringify({ filePath: path }) });
  rows = (typeof reply === 'string' ? JSON.parse(reply) : reply).rpm.length;
  read.push(performance.now() - r0);

  const before = chart('rucd-chart-bode');
  open.push(await timed(drop, () => chart('rucd-chart-bode') && chart('rucd-chart-bode') !== before && titled('rucd-chart-bode', 'Боде – 1X')()));
  component.push(await timed(() => button('2X').click(), titled('rucd-chart-bode', 'Боде – 2X')));
  nyquist.push(await timed(() => button('Найквист').click(), titled('rucd-chart-nyquist', 'Найквист – 2X')));
  button('1X').click();
  if (!document.querySelector('[data-testid="rucd-resonance-panel"]')) button('Анализ на резонанс').click();
  await frame();
  fit.push(await timed(() => button('Изчисли').click(), () => chart('rucd-chart-circle-fit')));
}
return { rows, channels: document.querySelectorAll('[data-testid="rucd-resonance-panel"] select')[0].options.length,
  readMs: median(read), openMs: median(open), componentMs: median(component), nyquistMs: median(nyquist), fitMs: median(fit) };
`;

const dir = mkdtempSync(join(tmpdir(), 'korvane-rucd-bench-'));
try {
  writeFixture('rucd-bench', dir);
  const app = await openApp(); // the window's own size, 800 by 600
  try {
    const body = `const path = ${JSON.stringify(join(dir, 'Bench-01.csv'))};\n${measure}`;
    const r = await app.page.evaluate(`(async () => {${body}})()`);
    console.log(`Chromium: ${r.channels} channels × ${r.rows} rows`);
    console.log(`  read_rucd alone            ${r.readMs.toFixed(1)} ms`);
    console.log(`  drop to drawn Bode chart   ${r.openMs.toFixed(1)} ms   (ratio to read_rucd ${(r.openMs / r.readMs).toFixed(2)})`);
    console.log(`  another component (Bode)   ${r.componentMs.toFixed(1)} ms`);
    console.log(`  to drawn Nyquist chart     ${r.nyquistMs.toFixed(1)} ms`);
    console.log(`  Calculate to circle fit    ${r.fitMs.toFixed(1)} ms`);
    if (app.consoleErrors.length) console.log('console errors:', app.consoleErrors);
  } finally {
    await app.close();
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
