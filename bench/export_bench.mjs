// Export benchmarks (run on demand): the frequency-analysis PDF report, a PNG of the 8-channel
// spectrum chart, and the recorder's statistics CSV of 20,000 and 100,000 rows, each from its
// control's click until the file is written, with the longest task of the page's script thread
// meanwhile; in headless Chromium (page tests' harness, real back end) and in the real window
// (korvane-probe under Xvfb). The reference of each figure is the same file-writing command
// alone through the same bridge. Run it under /work/shared/tools/busy for the busy machine's
// figures.
//   node bench/export_bench.mjs        (needs ui/dist, build/korvane-invoke, build/korvane-fixture,
//                                       and for the window build/korvane-probe and xvfb-run)
//   KORVANE_BENCH_RAW=1 also prints every run of the window and its page's console.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { BUILD, openApp, writeFixture } from '../tests/e2e/lib/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const measure = readFileSync(join(here, 'page_frames.js'), 'utf8') + readFileSync(join(here, 'export_measure.js'), 'utf8');
const dir = mkdtempSync(join(tmpdir(), 'korvane-export-bench-'));
const ROWS = [20000, 100000];

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const ms = (v) => `${v.toFixed(0).padStart(6)} ms`;

function report(where, r, out) {
  console.log(`${where}:`);
  const line = (name, runs, file) => {
    const size = file && existsSync(file) ? `, ${(statSync(file).size / 1024).toFixed(0)} KiB` : '';
    const m = median(runs.map((x) => x.ms));
    const w = median(runs.map((x) => x.writeMs));
    console.log(`  ${name.padEnd(22)} ${ms(m)}  longest task ${ms(Math.max(...runs.map((x) => x.longestTaskMs)))}` +
      `   (the write alone ${ms(w)}, ratio ${(m / w).toFixed(2)}; ${(runs[0].argsLength / 1e6).toFixed(1)} MB of arguments${size})` +
      (runs.length > 1 ? `\n  ${''.padEnd(22)} runs: ${runs.map((x) => x.ms.toFixed(0)).join(', ')} ms` : ''));
  };
  line('PDF report', r.pdf, join(out, 'report-0.pdf'));
  line('PNG of the spectrum', r.png, join(out, 'chart-0.png'));
  r.csv.forEach((c, i) => line(`CSV of ${c.rows} rows`, [c], join(out, `stat-${i}.csv`)));
}

try {
  writeFixture('page-measurements', dir);
  const recordings = ['a', 'b'].map((n) => writeFixture('avv711-wav', join(dir, `Stat-${n}.wav`)));
  const run = (name) => {
    const out = join(dir, name);
    mkdirSync(out);
    const files = { fan: join(dir, 'harmonics', 'Fan-02_A.fft'), bench: join(dir, 'bench', 'Bench-01_A.fft'), recordings, out };
    return { out, body: `const files = ${JSON.stringify(files)};\nconst ROWS = ${JSON.stringify(ROWS)};\n${measure}` };
  };

  const chromium = run('chromium');
  const app = await openApp({ viewport: { width: 1280, height: 900 } });
  try {
    report('Chromium', await app.page.evaluate(`(async () => {${chromium.body}})()`), chromium.out);
  } finally {
    await app.close();
  }

  const probe = join(BUILD, 'korvane-probe');
  if (existsSync(probe)) {
    const window = run('window');
    const script = join(dir, 'export.js');
    writeFileSync(script, window.body);
    const text = execFileSync('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24', probe, '--script', script],
      { env: { ...process.env, XDG_DATA_HOME: join(dir, 'data'), XDG_CACHE_HOME: join(dir, 'cache') }, encoding: 'utf8', timeout: 900_000 });
    const out = JSON.parse(text.trim().split('\n').pop());
    const r = out.result;
    if (process.env.KORVANE_BENCH_RAW) console.log(JSON.stringify({ runs: r, console: out.console }));
    if (r && typeof r === 'object' && 'pdf' in r) report('real window (WebKitGTK)', r, window.out);
    else console.log('real window:', JSON.stringify(r));
  } else {
    console.log('real window: build/korvane-probe not built');
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
