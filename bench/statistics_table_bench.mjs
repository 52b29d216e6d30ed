// Statistics table benchmark (run on demand): the wait between the A/V/D statistics job's last
// block and its drawn table, for `korvane-fixture avv711-long` (2,000,000 frames) at block and
// overlap (default 1024 frames, 90 %: 19,599 rows), in parts:
//   back end alone (build/korvane-invoke --stdio): the last progress line to the reply's first
//     byte (the work after the last block: the reply written) and to its last byte (its transfer);
//   in headless Chromium (page tests' harness, real back end) and in the real window
//     (korvane-probe under Xvfb): see bench/statistics_table_measure.js.
// Each figure is the median of the runs after the first; the first run is shown apart. Run it
// under /work/shared/tools/busy for the busy machine's figures.
//   node bench/statistics_table_bench.mjs [BLOCK [OVERLAP [RUNS]]]
//        (KORVANE_BENCH_ONLY=backend, chromium or window runs that part alone)
//        (KORVANE_BENCH_REFERENCE=DIR: the real window also with DIR/korvane-probe, another
//         build, its windows and this build's opened in turn, SESSIONS each (default 3), and
//         the figures of both with their ratio)
//        (needs ui/dist, build/korvane-invoke, build/korvane-fixture, and for the window
//         build/korvane-probe and xvfb-run)
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { BUILD, openApp, writeFixture } from '../tests/e2e/lib/harness.mjs';
import { windowRun as runWindow } from './window_run.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const blockFrames = Number(process.argv[2] ?? 1024);
const overlap = Number(process.argv[3] ?? 90);
const runs = Math.max(2, Number(process.argv[4] ?? 4));
const stepFrames = Math.max(1, Math.round(blockFrames * (1 - overlap / 100)));
const measure = readFileSync(join(here, 'statistics_table_measure.js'), 'utf8');
const dir = mkdtempSync(join(tmpdir(), 'korvane-table-bench-'));
const only = process.env.KORVANE_BENCH_ONLY;
const part = (name) => !only || only === name;
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const ms = (v) => `${v.toFixed(0).padStart(6)} ms`;

// One statistics request through korvane-invoke --stdio: times from the last progress line (every
// block counted) to the reply's first and last bytes.
function backendRun(path) {
  return new Promise((resolve, reject) => {
    const child = spawn(join(BUILD, 'korvane-invoke'), ['--stdio'], { stdio: ['pipe', 'pipe', 'inherit'] });
    let doneAt = 0;
    let firstAt = 0;
    let pieces = [];
    let bytes = 0;
    child.stdout.on('data', (chunk) => {
      let start = 0;
      for (let i = chunk.indexOf(10); i >= 0; i = chunk.indexOf(10, start)) {
        pieces.push(chunk.subarray(start, i));
        const line = Buffer.concat(pieces);
        pieces = [];
        start = i + 1;
        if (line.subarray(0, 11).toString() === '{"channel":') {
          const m = /"completed":(\d+),"total":(\d+)/.exec(line.toString());
          if (m && m[1] === m[2]) doneAt = performance.now();
          continue;
        }
        if (!line.includes('"ok":true')) reject(new Error(line.toString().slice(0, 300)));
        bytes = line.length;
        resolve({ write: firstAt - doneAt, transfer: performance.now() - firstAt, bytes });
        child.stdin.end();
      }
      if (start < chunk.length) {
        if (doneAt && !firstAt) firstAt = performance.now();
        pieces.push(chunk.subarray(start));
      }
    });
    const args = { jobId: 'bench', filePath: path, blockFrames, stepFrames, pulsesPerRevolution: 1, integrationFloor: 0,
      progress: '__CHANNEL__:1' };
    child.stdin.write(`${JSON.stringify({ id: 1, cmd: 'recorder_read_avd_statistics', args })}\n`);
  });
}

function reportPage(where, r) {
  console.log(`${where}: ${r.rows} rows, reply ${(r.bytes / 1e6).toFixed(1)} MB        median      first run`);
  for (const [k, name] of Object.entries(NAMES)) console.log(`  ${name.padEnd(34)} ${ms(r.median[k])}   ${ms(r.first[k])}`);
}

const NAMES = { tail: 'last block to reply in page', render: 'reply to table in document', beforeFrame: 'table shown to next frame',
  paint: 'that frame (layout, paint)', total: 'last block to drawn table', longest: 'longest main-thread task in it' };

const windowRun = (build, body) => runWindow(build, dir, body, (result) => 'median' in result);

try {
  const path = writeFixture('avv711-long', join(dir, 'Run-Up.wav'));
  console.log(`block ${blockFrames}, overlap ${overlap} % (step ${stepFrames}), ${runs} runs`);

  if (part('backend')) {
  const back = [];
  for (let i = 0; i < runs; i++) back.push(await backendRun(path));
  const rest = back.slice(1);
  console.log(`back end alone (korvane-invoke --stdio): reply ${(back[0].bytes / 1e6).toFixed(1)} MB        median      first run`);
  console.log(`  last block to reply's first byte ${ms(median(rest.map((r) => r.write)))}   ${ms(back[0].write)}`);
  console.log(`  reply's first to last byte       ${ms(median(rest.map((r) => r.transfer)))}   ${ms(back[0].transfer)}`);
  }

  const body = `const path = ${JSON.stringify(path)}, blockFrames = ${blockFrames}, overlap = ${overlap}, runs = ${runs};\n${measure}`;
  if (part('chromium')) {
  const app = await openApp({ viewport: { width: 1280, height: 860 } });
  try {
    reportPage('Chromium', await app.page.evaluate(`(async () => {${body}})()`));
  } finally {
    await app.close();
  }
  }

  const reference = process.env.KORVANE_BENCH_REFERENCE;
  if (part('window') && existsSync(join(BUILD, 'korvane-probe')) && !reference) reportPage('real window (WebKitGTK)', windowRun(BUILD, body));
  if (part('window') && reference) {
    // Windows of the reference and of this build in turn: each window's first run (cold) and the
    // median of its other runs, then over the windows the median of each.
    const sessions = Math.max(1, Number(process.env.SESSIONS ?? 3));
    const sides = { reference: [], 'this build': [] };
    for (let k = 0; k < sessions; k++) {
      const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
      for (const [side, build] of [['reference', reference], ['this build', BUILD]]) {
        const r = windowRun(build, body);
        sides[side].push(r);
        console.log(`window ${k + 1} ${side.padEnd(10)} (load ${load}): total ${ms(r.median.total)} (first ${ms(r.first.total)}), longest task ${ms(r.median.longest)} (first ${ms(r.first.longest)})`);
      }
    }
    const over = (list, which) => Object.fromEntries(Object.keys(NAMES).map((k) => [k, median(list.map((r) => r[which][k]))]));
    const summary = {};
    for (const [side, list] of Object.entries(sides)) {
      summary[side] = { rows: list[0].rows, bytes: list[0].bytes, first: over(list, 'first'), median: over(list, 'median') };
      reportPage(`real window (WebKitGTK), ${side}, median of ${sessions} windows`, summary[side]);
    }
    const ratio = (which, k) => (summary['this build'][which][k] / summary.reference[which][k]).toFixed(3);
    console.log(`this build / reference: last block to drawn table ${ratio('median', 'total')} (first run ${ratio('first', 'total')}), longest task ${ratio('median', 'longest')} (first run ${ratio('first', 'longest')})`);
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
