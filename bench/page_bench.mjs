// Page benchmarks (run on demand): time from choosing a file to its drawn charts, and the frame
// time of a cursor move, for the 8-channel measurement of `korvane-fixture page-measurements`, in
// headless Chromium (page tests' harness, real back end) and in the real window (korvane-probe
// under Xvfb). Each figure comes with its reference from the same run.
//   node bench/page_bench.mjs        (needs ui/dist, build/korvane-invoke, build/korvane-fixture,
//                                     and for the window build/korvane-probe and xvfb-run)
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { BUILD, openApp, writeFixture } from '../tests/e2e/lib/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const measure = readFileSync(join(here, 'page_measure.js'), 'utf8');
const dir = mkdtempSync(join(tmpdir(), 'korvane-page-bench-'));

function report(where, r) {
  console.log(`${where}: ${r.channels} chart groups, ${r.points} points`);
  console.log(`  open to drawn charts  ${r.openMs.toFixed(1)} ms   (read_txv_fft alone ${r.readMs.toFixed(1)} ms, ratio ${(r.openMs / r.readMs).toFixed(2)})`);
  console.log(`  cursor move frame     ${r.cursorFrameMs.toFixed(2)} ms   (idle frame ${r.idleFrameMs.toFixed(2)} ms)`);
}

try {
  writeFixture('page-measurements', dir);
  cpSync(join(dir, 'bench'), join(dir, 'bench2'), { recursive: true });
  const paths = [join(dir, 'bench', 'Bench-01_A.fft'), join(dir, 'bench2', 'Bench-01_A.fft')];
  const body = `const paths = ${JSON.stringify(paths)};\n${measure}`;

  const app = await openApp(); // the window's own size, 800 by 600
  try {
    report('Chromium', await app.page.evaluate(`(async () => {${body}})()`));
  } finally {
    await app.close();
  }

  const probe = join(BUILD, 'korvane-probe');
  if (existsSync(probe)) {
    const script = join(dir, 'measure.js');
    writeFileSync(script, body);
    const out = execFileSync('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24', probe, '--script', script],
      { env: { ...process.env, XDG_DATA_HOME: join(dir, 'data'), XDG_CACHE_HOME: join(dir, 'cache') }, encoding: 'utf8', timeout: 300_000 });
    const line = JSON.parse(out.trim().split('\n').pop());
    if (line.result && typeof line.result === 'object' && 'openMs' in line.result) report('real window (WebKitGTK)', line.result);
    else console.log('real window:', JSON.stringify(line.result));
  } else {
    console.log('real window: build/korvane-probe not built');
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
