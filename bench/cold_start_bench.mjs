// Cold start (run on demand): from the program's start to the first drawn chart, with a TXV file
// as its argument, in the real window (korvane-probe under Xvfb), against the same page's first
// chart in headless Chromium from a warm browser (page tests' harness, real back end: from the
// navigation's start). The runs alternate, one of each a pair; the first window run creates the
// profile and is reported apart; the reused-profile figure is the median of the pairs, and a
// fresh profile is timed once per pair too. Each window run also shows where its time went: the
// shell's stages, the page's navigation, its scripts and its start-up marks.
//   node bench/cold_start_bench.mjs [PAIRS] [--against DIR]
//     (default 5 pairs; needs ui/dist, build/korvane-probe, build/korvane-invoke, build/korvane-fixture,
//     Xvfb). With --against, each pair also runs DIR/korvane-probe (another build, with its own
//     reused profile) in turn with this one, and the window's time is also shown as a ratio to it.
// Run it under /work/shared/tools/busy (or any load) for the busy machine's figures.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BUILD, openApp, writeFixture } from '../tests/e2e/lib/harness.mjs';

const argv = process.argv.slice(2);
const againstAt = argv.indexOf('--against');
const against = againstAt >= 0 ? argv.splice(againstAt, 2)[1] : null;
const pairs = Math.max(3, Number(argv[0] ?? 5));
const dir = mkdtempSync(join(tmpdir(), 'korvane-cold-bench-'));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const f0 = (v) => (v < 0 ? '-' : v.toFixed(0));
// The machine's load (1, 5 and 15 minutes), shown with the figures: the machine is shared.
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

// The first drawn chart, as the probe waits for it: a chart's canvas, then two frames.
const FIRST_CHART = `(() => {
  const step = () => (document.querySelector('.chart-view canvas')
    ? requestAnimationFrame(() => requestAnimationFrame(() => { window.__coldFirstChartMs = performance.now(); }))
    : requestAnimationFrame(step));
  requestAnimationFrame(step);
})();`;

// In the window, after the first chart: the page's own clock and its timings.
const TIMINGS = `
const nav = performance.getEntriesByType('navigation')[0];
return {
  timeOrigin: performance.timeOrigin,
  nav: nav ? { responseEnd: nav.responseEnd, domInteractive: nav.domInteractive, domContentLoaded: nav.domContentLoadedEventEnd } : null,
  scripts: performance.getEntriesByType('resource').filter((r) => /\\.(js|css)$/.test(r.name))
    .map((r) => ({ name: r.name.replace(/^.*\\//, ''), start: r.startTime, end: r.responseEnd })),
  marks: performance.getEntriesByType('mark').map((m) => ({ name: m.name, at: m.startTime })),
};`;

function startXvfb() {
  return new Promise((resolve, reject) => {
    const x = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    x.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve({ display: `:${out.trim()}`, stop: () => x.kill() });
    });
    x.on('error', reject);
    x.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
}

// One window run: ms from the spawn to the program's start, then the probe's figures.
function windowRun(display, profile, file, script, probe = join(BUILD, 'korvane-probe')) {
  const env = { ...process.env, DISPLAY: display, XDG_DATA_HOME: join(profile, 'data'), XDG_CACHE_HOME: join(profile, 'cache'),
    XDG_CONFIG_HOME: join(profile, 'config') };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const spawnedAt = performance.timeOrigin + performance.now();
  const child = spawn(probe, ['--script', script, '--', file], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  return new Promise((resolve, reject) => {
    child.on('exit', () => {
      try {
        const r = JSON.parse(out.trim().split('\n').pop());
        if (r.startupText !== file) throw new Error(`the window opened ${JSON.stringify(r.startupText)}`);
        const launch = r.stages.startedAtMs - spawnedAt;
        resolve({ ...r, launch, total: launch + r.paintMs });
      } catch (e) {
        reject(new Error(`window run: ${e.message}: ${out.slice(0, 400)}`));
      }
    });
  });
}

function breakdown(r) {
  const s = r.stages;
  const page = (t) => r.result.timeOrigin - s.startedAtMs + t; // page clock → ms from the start
  const parts = [`launch ${f0(r.launch)}`, `shell ${f0(s.shellMs)}`, `window ${f0(s.windowMs)}`,
    `navigation ${f0(page(0))}`, `committed ${f0(s.committedMs)}`];
  if (r.result.nav) parts.push(`html ${f0(page(r.result.nav.responseEnd))}`, `DOMContentLoaded ${f0(page(r.result.nav.domContentLoaded))}`);
  for (const x of r.result.scripts) parts.push(`${x.name} ${f0(page(x.start))}–${f0(page(x.end))}`);
  for (const m of r.result.marks) parts.push(`${m.name} ${f0(page(m.at))}`);
  parts.push(`first chart ${f0(r.paintMs)}`);
  return parts.join(', ');
}

let xvfb = null;
try {
  console.log(`load at the start: ${load()}`);
  writeFixture('page-measurements', dir);
  const file = join(dir, 'pump', 'Pump-01_A.fft');
  const script = join(dir, 'timings.js');
  writeFileSync(script, TIMINGS);
  xvfb = await startXvfb();

  const app = await openApp({ args: [file] });
  await app.page.addInitScript(FIRST_CHART);
  const chromiumRun = async () => {
    await app.page.reload();
    await app.page.waitForFunction(() => window.__coldFirstChartMs, null, { timeout: 60_000, polling: 10 });
    return app.page.evaluate(() => window.__coldFirstChartMs);
  };

  const reused = join(dir, 'reused');
  const first = await windowRun(xvfb.display, reused, file, script);
  console.log(`first run (creates the profile): ${f0(first.total)} ms`);
  console.log(`  ${breakdown(first)}`);
  await chromiumRun(); // the browser's own first run
  const otherProbe = against ? join(against, 'korvane-probe') : null;
  const otherProfile = join(dir, 'reused-other');
  if (otherProbe) await windowRun(xvfb.display, otherProfile, file, script, otherProbe);

  const rows = [];
  for (let i = 0; i < pairs; i++) {
    const w = await windowRun(xvfb.display, reused, file, script);
    const c = await chromiumRun();
    const other = otherProbe ? await windowRun(xvfb.display, otherProfile, file, script, otherProbe) : null;
    const fresh = await windowRun(xvfb.display, join(dir, `fresh-${i}`), file, script);
    rows.push({ w, c, fresh, other });
    const vs = other ? `; against ${f0(other.total)} ms, ratio ${(w.total / other.total).toFixed(2)}` : '';
    console.log(`pair ${i + 1}: window ${f0(w.total)} ms, Chromium ${f0(c)} ms, ratio ${(w.total / c).toFixed(2)}; fresh profile ${f0(fresh.total)} ms${vs}`);
    console.log(`  ${breakdown(w)}`);
    if (other) console.log(`  against: ${breakdown(other)}`);
  }
  await app.close();

  const wm = median(rows.map((r) => r.w.total));
  const cm = median(rows.map((r) => r.c));
  console.log(`program start to first drawn chart, median of ${pairs} pairs (load at the end: ${load()}):`);
  console.log(`  real window, reused profile  ${f0(wm)} ms`);
  console.log(`  real window, fresh profile   ${f0(median(rows.map((r) => r.fresh.total)))} ms`);
  console.log(`  headless Chromium, warm      ${f0(cm)} ms (from the navigation's start)`);
  console.log(`  ratio ${(wm / cm).toFixed(2)} (median of the pairs' ratios ${median(rows.map((r) => r.w.total / r.c)).toFixed(2)})`);
  if (against) {
    const om = median(rows.map((r) => r.other.total));
    console.log(`  against ${against}: ${f0(om)} ms; ratio ${(wm / om).toFixed(2)} (median of the pairs' ratios ${median(rows.map((r) => r.w.total / r.other.total)).toFixed(2)})`);
  }
} finally {
  xvfb?.stop();
  rmSync(dir, { recursive: true, force: true });
}
