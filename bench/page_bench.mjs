// Page benchmarks (run on demand): time from choosing a file to its drawn charts, and the frame
// time of a cursor move, for the 8-channel measurement of `korvane-fixture page-measurements`, and
// the time from choosing a plain spectrum CSV of 2,000,000 lines to its drawn chart, and of its
// analysis, its markers, its PDF report and its chart image, in headless Chromium (page tests'
// harness, real back end) and in the real window (korvane-probe under Xvfb); and in the real window
// typing into the 1X field with real key events (from a key to the frame that shows it, the
// longest task while typing). Each figure comes with its reference from the same run; those of the
// long spectrum are the back end's own, timed around each window's run on the same file: the
// whole process of `korvane-invoke read_fft_csv` (its reply to /dev/null), and
// `korvane-invoke --stdio` given the page's own arguments of analyze_frequency_spectrum, from the
// request written to the reply read (the first request of the process, then the median of four
// more). The windows run on storage and caches of the benchmark's own, empty at its start, the GL
// shader cache too, as on the program's first run on a machine; KORVANE_BENCH_WARM=1 gives them
// the machine's shader cache (as on every later run). Run it under /work/shared/tools/busy (or any load) for the busy machine's figures.
//   node bench/page_bench.mjs [long]   (long: the long spectrum alone; needs ui/dist,
//                                       build/korvane-invoke, build/korvane-fixture, and for the
//                                       window build/korvane-probe and xvfb-run)
import { execFileSync, spawnSync } from 'node:child_process';
import { closeSync, cpSync, existsSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { homedir, loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { BUILD, openApp, writeFixture } from '../tests/e2e/lib/harness.mjs';
import { Backend } from '../tests/e2e/lib/backend.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const frames = readFileSync(join(here, 'page_frames.js'), 'utf8');
const measure = frames + readFileSync(join(here, 'page_measure.js'), 'utf8');
const typing = frames + readFileSync(join(here, 'page_typing.js'), 'utf8');
const long = frames + readFileSync(join(here, 'page_long_spectrum.js'), 'utf8');
const dir = mkdtempSync(join(tmpdir(), 'korvane-page-bench-'));

function report(where, r) {
  console.log(`${where}: ${r.channels} chart groups, ${r.points} points`);
  console.log(`  open to drawn charts  ${r.openMs.toFixed(1)} ms   (read_txv_fft alone ${r.readMs.toFixed(1)} ms, ratio ${(r.openMs / r.readMs).toFixed(2)})`);
  console.log(`  cursor move frame     ${r.cursorFrameMs.toFixed(2)} ms   (idle frame ${r.idleFrameMs.toFixed(2)} ms)`);
}
const LONG_LINES = 2_000_000;
const INVOKE = join(BUILD, 'korvane-invoke');
const medianOf = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

// The back end's whole-process read of `path`, ms (its reply written to /dev/null).
function wholeRead(path) {
  const out = openSync('/dev/null', 'w');
  try {
    const t0 = performance.now();
    const r = spawnSync(INVOKE, ['read_fft_csv', JSON.stringify({ filePath: path })], { stdio: ['ignore', out, 'inherit'] });
    if (r.status !== 0) throw new Error(`korvane-invoke read_fft_csv failed (${r.status})`);
    return performance.now() - t0;
  } finally {
    closeSync(out);
  }
}

// The back end's analysis given the page's own arguments: korvane-invoke --stdio, from the request
// written to the reply read; the first request of the process and the median of the next four, ms.
async function stdioAnalysis(argsText) {
  const backend = new Backend(INVOKE);
  try {
    const times = [];
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now();
      const r = await backend.request('analyze_frequency_spectrum', argsText);
      times.push(performance.now() - t0);
      if (!r.ok) throw new Error(`analyze_frequency_spectrum failed: ${r.error}`);
    }
    return { first: times[0], median: medianOf(times.slice(1)) };
  } finally {
    await backend.close();
  }
}

// A window's run on the long spectrum with the back end's references timed before and after it.
async function longRun(where, path, run) {
  const reads = [wholeRead(path), wholeRead(path)];
  const load = loadavg()[0];
  const r = await run();
  reads.push(wholeRead(path), wholeRead(path));
  if (!r || typeof r !== 'object' || !('openMs' in r)) return console.log(`${where}, long spectrum:`, JSON.stringify(r));
  const analysis = await stdioAnalysis(r.analysisArgs);
  const readMs = medianOf(reads);
  console.log(`${where}: a spectrum CSV of ${LONG_LINES} lines (load average ${load.toFixed(1)} before, ${loadavg()[0].toFixed(1)} after)`);
  console.log(`  open to drawn chart     ${r.openMs.toFixed(1)} ms   (read_fft_csv, whole process ${readMs.toFixed(1)} ms, ratio ${(r.openMs / readMs).toFixed(2)}, target 2.5)`);
  console.log(`  1X to the table         ${r.analysisMs.toFixed(1)} ms   (--stdio analysis of the page's arguments ${analysis.median.toFixed(1)} ms, first ${analysis.first.toFixed(1)} ms; ratio ${(r.analysisMs / analysis.median).toFixed(2)}, target 2.0)`);
  console.log(`  table to markers drawn  ${r.markersMs.toFixed(1)} ms   (target 300 ms)`);
  console.log(`  PDF report saved        ${r.reportMs.toFixed(1)} ms`);
  console.log(`  chart image saved       ${r.imageMs.toFixed(1)} ms`);
}

// Two copies of a plain spectrum CSV of 2,000,000 lines (0.005 Hz apart, a peak every 200 Hz).
function longSpectra() {
  const lines = ['Frequency;Amplitude'];
  for (let i = 0; i < 2_000_000; i++) lines.push(`${(i * 0.005).toFixed(3)};${(i % 40_000 === 7_000 ? 2.5 : 0.01).toFixed(6)}`);
  const text = lines.join('\n') + '\n';
  return ['long-a.csv', 'long-b.csv'].map((name) => (writeFileSync(join(dir, name), text), join(dir, name)));
}

const longOnly = process.argv[2] === 'long';
const warm = process.env.KORVANE_BENCH_WARM === '1';
try {
  writeFixture('page-measurements', dir);
  cpSync(join(dir, 'bench'), join(dir, 'bench2'), { recursive: true });
  const paths = [join(dir, 'bench', 'Bench-01_A.fft'), join(dir, 'bench2', 'Bench-01_A.fft')];
  const body = `const paths = ${JSON.stringify(paths)};\n${measure}`;
  const longPaths = longSpectra();
  const longBody = `const paths = ${JSON.stringify(longPaths)};\n${long}`;

  if (!longOnly) {
    const app = await openApp(); // the window's own size, 800 by 600
    try {
      report('Chromium', await app.page.evaluate(`(async () => {${body}})()`));
    } finally {
      await app.close();
    }
  }
  await longRun('Chromium', longPaths[0], async () => {
    const longApp = await openApp();
    try {
      return await longApp.page.evaluate(`(async () => {${longBody}})()`);
    } finally {
      await longApp.close();
    }
  });

  const probe = join(BUILD, 'korvane-probe');
  if (existsSync(probe)) {
    // One window per measurement, each in its own Xvfb. A GL shader that the compositor first
    // needs takes hundreds of ms in one frame; Mesa keeps them in mesa_shader_cache under this
    // directory.
    const shaders = warm ? process.env.MESA_SHADER_CACHE_DIR ?? process.env.XDG_CACHE_HOME ?? join(homedir(), '.cache') : join(dir, 'cache');
    const inWindow = (name, text, files = paths) => {
      const script = join(dir, name);
      writeFileSync(script, `const paths = ${JSON.stringify(files)};\n${text}`);
      const out = execFileSync('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24', probe, '--script', script],
        { env: { ...process.env, XDG_DATA_HOME: join(dir, 'data'), XDG_CACHE_HOME: join(dir, 'cache'), MESA_SHADER_CACHE_DIR: shaders },
          encoding: 'utf8',
          timeout: 300_000, maxBuffer: 1 << 30 });
      return JSON.parse(out.trim().split('\n').pop()).result;
    };
    if (!longOnly) {
      const r = inWindow('measure.js', measure);
      if (r && typeof r === 'object' && 'openMs' in r) report('real window (WebKitGTK)', r);
      else console.log('real window:', JSON.stringify(r));
    }
    await longRun(`real window (WebKitGTK)${warm ? ", the machine's GL shader cache" : ''}`, longPaths[0], async () => inWindow('long.js', long, longPaths));
    const k = longOnly ? null : inWindow('typing.js', typing);
    if (k && typeof k === 'object' && 'keys' in k) {
      console.log(`real window, typing "1500" into the 1X field at ${k.msPerKey} ms a key (${k.keys} keys)`);
      console.log(`  key to the frame that shows it   median ${k.keyToShownMedianMs.toFixed(1)} ms, max ${k.keyToShownMaxMs.toFixed(1)} ms   (a plain text field ${k.plainKeyToShownMedianMs.toFixed(1)} ms, ratio ${(k.keyToShownMedianMs / k.plainKeyToShownMedianMs).toFixed(2)})`);
      console.log(`  key to the edit handled          median ${k.keyToHandledMedianMs.toFixed(1)} ms, max ${k.keyToHandledMaxMs.toFixed(1)} ms`);
      console.log(`  longest task while typing        median ${k.longestTaskMedianMs.toFixed(1)} ms, max ${k.longestTaskMaxMs.toFixed(1)} ms`);
      console.log(`  last key to the 1X marker drawn  median ${k.markersMedianMs.toFixed(1)} ms`);
    } else if (!longOnly) {
      console.log('real window typing:', JSON.stringify(k));
    }
  } else {
    console.log('real window: build/korvane-probe not built');
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
