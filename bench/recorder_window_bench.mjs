// Recorder window benchmark (run on demand): in the real window (korvane-probe under Xvfb, the
// real back end), on a run-up recording of 10 minutes (3 channels and a tachometer at 25.6 kHz,
// `korvane-fixture avv711-10min`; MINUTES=60 for the 60 minute one, 1.47 GB), each figure paired
// in the same window with its floor (bench/recorder_window_measure.js): the block step against its
// read, the trend's first draw, the tab switches against a frame, the 3D waterfall against the
// same 80 block reads; with the longest frame of each, and the load average before and after the
// window. Run it under /work/shared/tools/busy for the busy machine's figures. Each build's window
// has a cache folder of its own, empty: the machine's GL shader cache too, as on the program's first
// run on a machine; KORVANE_BENCH_WARM=1 measures a second window of each build on the cache its
// first one left (as on every later run).
//   node bench/recorder_window_bench.mjs [TREND_BLOCK [TREND_OVERLAP]]   (default 1024 25: 20,000
//        rows on 10 minutes; 4096 0 gives 22,500 rows on 60 minutes)
//        (KORVANE_BENCH_REFERENCE=DIR: also DIR/korvane-probe, another build, first)
//        (needs build/korvane-probe, build/korvane-fixture and xvfb-run)
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { BUILD, writeFixture } from '../tests/e2e/lib/harness.mjs';
import { windowRun } from './window_run.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const minutes = process.env.MINUTES === '60' ? 60 : 10;
const trendBlock = Number(process.argv[2] ?? 1024);
const trendOverlap = Number(process.argv[3] ?? 25);
const dir = mkdtempSync(join(tmpdir(), 'korvane-recorder-window-bench-'));
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const ms = (v) => `${v.toFixed(0).padStart(5)} ms`;

function report(name, r, before, after) {
  console.log(`${name} (load average ${before} before, ${after} after)`);
  console.log(`  block step (4096 frames)     ${ms(r.step.ms)}   floor: its read ${ms(r.step.floor)}   longest frame ${ms(r.step.longest)}`);
  console.log(`  trend first draw, ${String(r.trend.rows).padStart(6)} rows ${ms(r.trend.ms)}                           longest frame ${ms(r.trend.longest)}`);
  for (const t of r.tabs) {
    const what = `${t.tab}${t.again ? ' again' : ' first'}`;
    console.log(`  tab ${what.padEnd(24)} ${ms(t.ms)}   floor: a frame ${ms(r.tabFloor)}    longest frame ${ms(t.longest)}`);
  }
  const w = r.waterfall;
  const ratio = (a, b) => `${(a / b).toFixed(1).padStart(5)}×`;
  for (const [what, o] of [['first use', w.first], ['again', w.again]])
    console.log(`  3D waterfall ${what.padEnd(16)}${ms(o.ms)}   floor: 80 reads ${ms(o.floor)} ${ratio(o.ms, o.floor)}  longest frame ${ms(o.longest)} ${ratio(o.longest, w.rest)} of a frame at rest`);
  console.log(`  3D scene at rest, a frame    ${ms(w.rest)}`);
  for (const [what, o] of [['rotate', w.rotate], ['hover', w.hover]])
    console.log(`  3D ${what.padEnd(6)} ${String(o.moves).padStart(3)} moves       longest frame ${ms(o.longest)} ${ratio(o.longest, w.rest)} of a frame at rest   script a move: most ${ms(o.most)}, median ${ms(o.median)}${'turns' in o ? `   (camera changes ${o.turns})` : `   (frequencies ${o.selections})`}`);
}

try {
  const path = writeFixture(`avv711-${minutes}min`, join(dir, `Run-Up-${minutes}min.wav`));
  const measure = readFileSync(join(here, 'page_frames.js'), 'utf8') + readFileSync(join(here, 'recorder_window_measure.js'), 'utf8');
  const body = `const path = ${JSON.stringify(path)}, trendBlock = ${trendBlock}, trendOverlap = ${trendOverlap};\n${measure}`;
  console.log(`${minutes} minute recording, trend at block ${trendBlock}, overlap ${trendOverlap} %`);
  const builds = [...(process.env.KORVANE_BENCH_REFERENCE ? [['reference', process.env.KORVANE_BENCH_REFERENCE]] : []), ['this build', BUILD]];
  const warm = process.env.KORVANE_BENCH_WARM === '1';
  for (const [k, [name, build]] of builds.entries()) {
    const own = join(dir, `window-${k}`);
    mkdirSync(own);
    if (warm) windowRun(build, own, body, (result) => 'step' in result, 1_800_000);
    const before = load();
    const r = windowRun(build, own, body, (result) => 'step' in result, 1_800_000);
    report(`${name}${warm ? ' (second window, warm shader cache)' : ''}`, r, before, load());
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
