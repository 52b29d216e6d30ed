// Smoke test of the real window under Xvfb: build/korvane itself, and build/korvane-probe (the
// same shell driven from inside) for what needs a look into the page. Scripts run through
// page_kit.js use the page as a user does (real input through xdotool) and wait, as a user
// does, for what they act on to show, never for a fixed time; their snapshots go to
// KORVANE_SCREENSHOTS=DIR when it is set. They pass on a machine whose every core is busy: every
// wait is for a condition, and a run's only budget is a hang guard (at least ten times its
// quiet duration) that names the step and the condition it was waiting for when it fires.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { availableParallelism } from 'node:os';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { readPng } from '../e2e/lib/png.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const build = process.env.KORVANE_BUILD ?? join(root, 'build');
const korvane = join(build, 'korvane');
const probe = join(build, 'korvane-probe');
// The X server's key auto-repeat off: a key whose release reaches the server late (xdotool held
// back on a loaded machine) must not type its character again.
const XVFB = ['-a', '-s', '-screen 0 1280x1024x24 -r'];
// The hang guard of one window's run: a step that takes a minute on a quiet machine.
const GUARD_S = 900;

// A fresh per-user environment: data, cache and config folders, and a stand-in for the desktop's
// web browser that records the URLs handed to it (the default handler of http, https, mailto, tel).
function userEnv() {
  const dir = mkdtempSync(join(tmpdir(), 'korvane-smoke-'));
  const env = {
    ...process.env,
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_CACHE_HOME: join(dir, 'cache'),
    XDG_CONFIG_HOME: join(dir, 'config'),
  };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  mkdirSync(join(dir, 'data', 'applications'), { recursive: true });
  mkdirSync(join(dir, 'config'), { recursive: true });
  const opened = join(dir, 'opened.txt');
  const recorder = join(dir, 'record-url');
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(recorder, 0o755);
  const schemes = ['http', 'https', 'mailto', 'tel'].map((s) => `x-scheme-handler/${s}`);
  writeFileSync(
    join(dir, 'data', 'applications', 'korvane-smoke-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Smoke browser\nExec=${recorder} %u\nMimeType=${schemes.join(';')};\n`,
  );
  writeFileSync(
    join(dir, 'config', 'mimeapps.list'),
    `[Default Applications]\n${schemes.map((s) => `${s}=korvane-smoke-browser.desktop`).join('\n')}\n`,
  );
  const stateFile = join(dir, 'data', 'com.tessmark.korvane', '.window-state.json');
  return { dir, env, opened, stateFile, cleanup: () => rmSync(dir, { recursive: true, force: true }) };
}

// The lines of a file that another process writes, once it has `count` of them.
async function linesOf(path, count, what) {
  const end = Date.now() + GUARD_S * 1000;
  for (;;) {
    const lines = existsSync(path) ? readFileSync(path, 'utf8').trim().split('\n').filter(Boolean) : [];
    if (lines.length >= count) return lines;
    if (Date.now() > end)
      throw new Error(`hang guard: ${count} line(s) of ${what} not written in ${GUARD_S} s (${lines.length} so far)`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Runs `command` with `args` (xvfb-run and what it starts) in a process group of its own, so
// that its hang guard of `guardS` seconds ends all of it; the guard's error names `what` the run
// was for and, from its stderr, the last "korvane-probe: STEP" line or a shell script's
// "step: …" line. Resolves with {code, signal, stdout, stderr}.
function runGuarded(command, args, { env, what, guardS = GUARD_S, echo = true }) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => {
      stderr += d;
      if (echo) process.stderr.write(String(d).replace(/^(?:korvane-probe|step): .*\n/gm, ''));
    });
    let fired = false;
    const timer = setTimeout(() => {
      fired = true;
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {}
    }, guardS * 1000);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      if (!fired) return resolve({ code, signal, stdout, stderr });
      const steps = stderr.match(/^(?:korvane-probe|step): .*$/gm) ?? [];
      reject(
        new Error(
          `hang guard: ${what} did not end in ${guardS} s; its last step: ${steps.at(-1) ?? 'none (the start)'}`,
        ),
      );
    });
  });
}

// korvane-probe with `args` under Xvfb: its JSON line. `server` is where xvfb-run starts looking
// for a free display number: runs started at once each from a number of their own, so that
// they do not take the same one.
async function runProbe(user, args, { guardS = GUARD_S, probePath = probe, server } = {}) {
  const script = args[args.indexOf('--script') + 1];
  const what = `korvane-probe ${args.includes('--script') ? script.split('/').pop() : ''}`.trim();
  const xvfb = server === undefined ? XVFB : ['-n', String(server), ...XVFB];
  const run = await runGuarded('xvfb-run', [...xvfb, probePath, ...args], { env: user.env, what, guardS });
  if (run.code !== 0)
    throw new Error(`${what} ended with ${run.code ?? run.signal}: ${run.stdout}${run.stderr.slice(-4000)}`);
  return JSON.parse(run.stdout.trim().split('\n').pop());
}

// A measurement the page opens as its startup file (korvane-fixture page-measurements).
function fixtureFile(user, name) {
  const dir = join(user.dir, 'fixtures');
  execFileSync(join(build, 'korvane-fixture'), ['page-measurements', dir]);
  return join(dir, name);
}

// The files of every mode (korvane-fixture): measurements, comparison files, a RUCD run-up and a
// recording, in the folder it returns.
function modeFixtures(user) {
  const dir = join(user.dir, 'fixtures');
  const fixture = (...args) => execFileSync(join(build, 'korvane-fixture'), args);
  fixture('page-measurements', dir);
  fixture('comparison-files', join(dir, 'compare'));
  fixture('rucd-runup', join(dir, 'rucd'));
  fixture('avv711-harmonics', join(dir, 'Harmonics.wav'));
  return dir;
}

// The files that the mode scripts open, written by modeFixtures.
function modeFiles(user) {
  const dir = modeFixtures(user);
  return {
    pump: join(dir, 'pump', 'Pump-01_A.fft'),
    fan: join(dir, 'harmonics', 'Fan-02_A.fft'),
    legacy: join(dir, 'compare', 'Old-795M.fft'),
    rucd: join(dir, 'rucd', 'Runup-01.csv'),
    recording: join(dir, 'Harmonics.wav'),
  };
}

// A probe script driven through page_kit.js: `consts` as constants, the kit, the `helpers` (script
// files), then the script.
function kitScript(user, name, consts = {}, helpers = []) {
  const snapshots = process.env.KORVANE_SCREENSHOTS ?? user.dir;
  const lines = Object.entries({ SNAPSHOTS: snapshots, ...consts }).map(
    ([k, v]) => `const ${k} = ${JSON.stringify(v)};`,
  );
  const path = join(user.dir, name);
  const parts = [join(here, 'page_kit.js'), ...helpers, join(here, name)].map((p) => readFileSync(p, 'utf8'));
  writeFileSync(path, [...lines, ...parts].join('\n'));
  return path;
}

test('the window shows the page with the startup file, and the page facilities and the bridge work', async () => {
  const user = userEnv();
  try {
    const fft = fixtureFile(user, 'single.fft');
    const out = await runProbe(user, [
      '--script',
      join(here, 'facilities.js'),
      '--reload-check',
      '--snapshot',
      join(user.dir, 'snapshot.png'),
      '--',
      '--flag',
      fft,
    ]);
    const r = out.result;
    assert.deepEqual(out.window, { width: 800, height: 600, x: 0, y: 0, title: 'Korvane', maximized: false });
    assert.equal(out.startupText, realpathSync(fft));
    assert.deepEqual(r.startup, { ok: true, value: realpathSync(fft) });
    assert.equal(r.title, 'Korvane');
    assert.equal(r.version, '2.2.1');
    assert.ok(
      out.snapshot.written && out.snapshot.colours > 2,
      `snapshot looks blank: ${JSON.stringify(out.snapshot)}`,
    );

    // Page facilities.
    for (const key of ['secureContext', 'uuid', 'webgl', 'webgl2', 'colourPicker', 'resizeObserver'])
      assert.equal(r[key], true, key);
    assert.equal(r.localStorageBefore, null);
    assert.equal(r.darkAfterChange, !r.darkBefore);
    assert.deepEqual(r.clipboardTypes, ['image/png']);
    // The page's alert is the window's own message box, under the product's name.
    assert.deepEqual(out.scriptDialogs, [
      { title: 'Korvane', text: 'Грешка при четене', secondary: null },
      {
        title: 'Korvane',
        text: 'Възникна грешка при отварянето на файла.',
        secondary: 'Error: Неподдържан файлов формат: .gz',
      },
    ]);
    assert.deepEqual(r.fallback, { status: 200, type: 'text/html' });

    // The bridge's answers.
    const err = (error) => ({ ok: false, error, kind: 'object' });
    assert.deepEqual(r.versionService, { ok: true, value: '2.2.1' });
    assert.deepEqual(r.nameService, { ok: true, value: 'Korvane' });
    assert.deepEqual(r.unknownCommand, err('Command Read_rucd not found'));
    assert.deepEqual(r.refusedService, err('plugin:window|set_title not allowed on window "main"'));
    assert.deepEqual(
      r.fileUrl,
      err("plugin:opener|open_url: the URL file:///etc/passwd is outside the opener's scope"),
    );
    assert.deepEqual(
      r.badArgs,
      err('invalid args `bytes` for command `save_chart_image`: invalid value: integer `256`, expected u8'),
    );
    assert.deepEqual(
      r.rawBytes,
      err(
        'invalid args `filePath` for command `save_chart_image`: command ' +
          'save_chart_image expected a value for key filePath but the IPC call used a bytes payload',
      ),
    );
    assert.deepEqual(r.malformed, [
      err('malformed request: expected an object {cmd, args}'),
      err('malformed request: `cmd` must be a string'),
      err('malformed request: `args` must be a JSON text, an object or a byte buffer'),
      err('malformed request: `closeChannel` must be a channel number'),
    ]);
    // The page listens to the drag events itself, so the probe's listener is not the first.
    assert.equal(r.listen.ok, true);
    assert.equal(typeof r.listen.value, 'number');
    assert.deepEqual(r.unlisten, { ok: true, value: null });

    // Channels: bound to the calling page, in order, before the reply; closed and gone pages refuse.
    assert.deepEqual(r.progress, {
      reply: { ok: true, value: { sent: 200 } },
      receivedBeforeReply: 200,
      inOrder: true,
    });
    assert.deepEqual(r.unknownChannel, { ok: true, value: { sent: 1 } });
    assert.deepEqual(r.closedChannel, err('the page closed channel 778'));
    assert.equal(out.afterReload, 'the page that passed channel 780 is gone');
    assert.deepEqual(r.largeReplies, {
      numbers: true,
      text: true,
      progressBeforeReply: [100, 50000],
      aside: 3,
      filesLeft: { ui: 0, web: 0 },
    });

    // The opener: only the _blank https link reached the desktop; the view stayed on the page.
    assert.equal(r.urlsHanded, 1);
    assert.equal(r.locationAfterLinks, 'korvane://localhost/index.html');
    assert.deepEqual(await linesOf(user.opened, 1, 'the URLs handed to the desktop'), [
      'https://example.com/manual?from=smoke',
    ]);
  } finally {
    user.cleanup();
  }
});

test('every mode opens through the page and draws, light and dark, without a console error', async () => {
  const user = userEnv();
  try {
    const FILES = modeFiles(user);
    const out = await runProbe(user, ['--script', kitScript(user, 'modes.js', { FILES })]);
    const r = out.result;
    assert.equal(typeof r, 'object', r);
    assert.deepEqual(out.console, []);
    assert.deepEqual(out.scriptDialogs, []);
    assert.deepEqual(r.messages, []);

    assert.deepEqual(r.viewer, ['Waveform', 'Spectrum']);
    // The chart image reached the desktop's clipboard.
    assert.ok(r.clipboard.targets.includes('image/png') && r.clipboard.png > 1000, JSON.stringify(r.clipboard));
    assert.deepEqual(r.frequency, ['Въведена: 1500 RPM | 25 Hz', 'Определена: 1500 RPM | 25 Hz']);
    assert.deepEqual(r.compare, ['Pump-01_A.fft · Channel 1', 'Old-795M.fft']);
    assert.equal(r.rucd, 'Резонанс: 1498.7 RPM | 24.98 Hz');
    assert.equal(r.theme, 'dark');
    assert.match(r.statistics, /^Блокове: \d+$/);
    assert.deepEqual(r.asa, ['0-H-1', '0-S-4', '0-H-2', '0-D-1', '0-H-3']);
    // No view is blank; the WebGL charts drew inside their own boxes.
    for (const [name, n] of Object.entries(r.colours)) assert.ok(n > 8, `${name}: ${n} colours`);
  } finally {
    user.cleanup();
  }
});

// The least height of a plot area at 1280 × 775: the recorder's time charts have this at their
// default size; the ASA spectrum has 52 % of the ASA layout, the trend's stacked metrics have a
// least height of their own. At 800 × 600 the views' parts are at their least heights and the
// plots share what is left, down to the least height of a plot.
const MIN_PLOT = 110;
const MIN_ASA_PLOT = 90;
const MIN_TREND_PLOT = 48;
const LEAST_PLOT = 20;
// At 800 × 600 the ASA spectrum's 52 % of a layout under the upper area's 190 px is 106 px, of
// which the title line and the chart's margins leave the plot 7 (the resize is made in the ASA mode).
const LEAST_ASA_PLOT = 7;
const leastPlot = (size, mode, chart) => {
  if (chart === 'recorder-trend-chart') return MIN_TREND_PLOT;
  const asaSpectrum = ['recorder-asa', 'after-resize'].includes(mode) && chart === 'recorder-spectrum-chart';
  if (size[1] === 600) return asaSpectrum ? LEAST_ASA_PLOT : LEAST_PLOT;
  return asaSpectrum ? MIN_ASA_PLOT : MIN_PLOT;
};
// The rows a table shows whole: three, where the pane under the upper area's 190 px holds them.
// At 800 × 600 the statistics table has room for one over its note; the ASA results have the
// rest of the spectrum's 52 %: at 800 × 600 the summary and a part of the table's head (the rows
// come by scrolling), at 1280 × 775 two rows under the head.
const leastRows = (size, table) => {
  if (table === 'asa') return size[1] === 600 ? 0 : 2;
  return table === 'statistics' && size[1] === 600 ? 1 : 3;
};

test('at 800 × 600 and 1280 × 775 no mode scrolls the page, squeezes a plot, overlaps labels or puts a menu or tooltip outside the window', async () => {
  const user = userEnv();
  try {
    const FILES = modeFiles(user);
    for (const [SIZE, THEME, LANGUAGE] of [
      [[800, 600], 'light', 'bg'],
      [[1280, 775], 'dark', 'en'],
    ]) {
      const at = `${SIZE.join('×')} ${THEME} ${LANGUAGE}`;
      const out = await runProbe(user, [
        '--script',
        kitScript(user, 'layout.js', { FILES, SIZE, THEME, LANGUAGE }, [join(here, 'mode_steps.js')]),
      ]);
      const r = out.result;
      assert.equal(typeof r, 'object', `${at}: ${r}`);
      assert.deepEqual(out.console, [], at);
      assert.deepEqual(r.messages, [], at);
      for (const [mode, m] of Object.entries(r.modes)) {
        const [w, h] = mode === 'after-resize' ? (SIZE[0] === 800 ? [1280, 775] : [800, 600]) : SIZE;
        const where = `${at}, ${mode}`;
        assert.deepEqual(m.document, [h, w], `${where}: the document scrolls`);
        for (const [chart, height] of m.plots) {
          assert.ok(height >= leastPlot([w, h], mode, chart), `${where}: a plot of ${height} px in ${chart}`);
        }
        assert.deepEqual(m.overlaps, [], `${where}: overlapping labels`);
        assert.deepEqual(m.clipped, [], `${where}: charts cut off`);
        assert.deepEqual(m.outside, [], `${where}: boxes outside the window`);
        for (const [table, rows] of Object.entries(m.rows ?? {}))
          assert.ok(rows >= leastRows([w, h], table), `${where}: ${rows} rows of ${table} in view`);
      }
      assert.equal(r.modes['recorder-table'].selectedInView, true, `${at}: the row of the start hidden`);
      assert.deepEqual(r.menu, { outside: 0, subLeftOfMenu: true }, at);
      assert.deepEqual(r.tooltip, { inside: true }, at);
      assert.deepEqual(r.markerTip, { inside: true, othersShown: 0 }, at);
      assert.deepEqual(r.afterResize, [], `${at}: charts not at their boxes' size after a resize`);
      // At 1280 × 775 the viewer with the 1X row, the analysis panel and the trend fit without scrolling.
      if (SIZE[1] === 775) {
        for (const [mode, [content, area]] of [
          ['viewer', r.modes.viewer.region],
          ['frequency', r.modes.frequency.region],
          ['recorder-trend', r.modes['recorder-trend'].trendArea],
        ])
          assert.ok(content <= area, `${at}, ${mode}: ${content} px in an area of ${area} px`);
      }
    }
  } finally {
    user.cleanup();
  }
});

test('at 800 × 600 and 1280 × 775, light and dark, every view fits: nothing scrolls, is cut, hides under the status bar or out of reach; dialogs keep the keyboard, a constant RPM draws flat, the ASA results show on completion', async () => {
  const user = userEnv();
  try {
    const FILES = modeFiles(user);
    FILES.longRecording = join(user.dir, 'fixtures', 'Long.wav');
    execFileSync(join(build, 'korvane-fixture'), ['avv711-10min', FILES.longRecording]);
    for (const [SIZE, THEME, LANGUAGE] of [
      [[800, 600], 'light', 'bg'],
      [[800, 600], 'dark', 'en'],
      [[1280, 775], 'light', 'en'],
      [[1280, 775], 'dark', 'bg'],
    ]) {
      const at = `${SIZE.join('×')} ${THEME} ${LANGUAGE}`;
      const out = await runProbe(user, [
        '--script',
        kitScript(user, 'in_view.js', { FILES, SIZE, THEME, LANGUAGE }, [join(here, 'mode_steps.js')]),
      ]);
      const r = out.result;
      assert.equal(typeof r, 'object', `${at}: ${r}`);
      assert.deepEqual(out.console, [], at);
      // Every mode, panel and dialog: the page and the workspace unscrolled; no control, row, text
      // or chart outside the window, under the status bar, cut or covered; no text beyond its box
      // (one line of it may end in an ellipsis, whole in its tooltip); no chart texts over one
      // another; Tab through every control leaves every box that clips unscrolled.
      assert.equal(Object.keys(r.views).length, 22, `${at}: the views looked at`);
      for (const [view, found] of Object.entries(r.views))
        for (const [what, list] of Object.entries(found)) assert.deepEqual(list, [], `${at}, ${view}: ${what}`);
      // Stacked charts share the workspace's height; the analysis panel shows three rows whole.
      assert.equal(new Set(r.rows).size, 1, `${at}: rows of ${r.rows} px`);
      assert.ok(r.peakRows >= 3, `${at}: ${r.peakRows} rows of peaks in view`);
      // The labels of the harmonic markers inside the plot and clear of every other text, for a
      // 1X of 1500 RPM and of 240 RPM (the first marker at the plot's left edge, the others close).
      for (const [view, m] of Object.entries(r.markers)) {
        assert.ok(m.count > 0, `${at}, ${view}: no marker labels`);
        assert.deepEqual(m.wrong, [], `${at}, ${view}: marker labels`);
      }
      // The 3D charts' names clear of the axis labels, high enough for their glyphs, and every
      // text and axis inside the chart; the 3D comparison without spectra blank.
      for (const [chart, a] of Object.entries(r.axes3d)) {
        assert.equal(a.names.length, 3, `${at}, ${chart}: the axis names ${a.names}`);
        assert.deepEqual(a.wrong, [], `${at}, ${chart}: the 3D axes`);
      }
      assert.equal(r.emptyWaterfall, 1, `${at}: colours over the empty 3D comparison`);
      // The failure that the status bar cuts: whole in its tooltip and in the pane, with its hint.
      assert.deepEqual(
        r.refusal,
        { barCut: true, barTooltip: true, hint: true },
        `${at}: the failure of the statistics`,
      );
      for (const [name, d] of [
        ['peak-analysis', r.peakDialog],
        ['recorder settings', r.recorderDialog],
      ]) {
        assert.equal(d.focusIn, true, `${at}, ${name}: focus not in the dialog on opening`);
        assert.deepEqual(
          { ...d.tab, stops: d.tab.stops > 1, trail: undefined },
          { stops: true, allInside: true, wrapped: true, backToLast: true, trail: undefined },
          `${at}, ${name}: Tab ${d.tab.trail.join(' → ')}`,
        );
      }
      assert.deepEqual(r.peakDialog.enterApplied, { focusBack: true, value: '7.5' }, `${at}: Enter in a field applies`);
      assert.deepEqual(r.peakDialog.escape, { focusBack: true, value: '7.5' }, `${at}: Escape cancels`);
      assert.equal(r.recorderDialog.escapeFocusBack, true, `${at}: focus back after Escape`);
      assert.equal(r.recorderDialog.enterFocusBack, true, `${at}: focus back after Enter`);
      assert.ok(
        r.rpm.span >= r.rpm.least - 1e-9 && r.rpm.pixelRows <= 1,
        `${at}: the RPM axis ${JSON.stringify(r.rpm)}`,
      );
      // The ASA spectrum has its 52 % of the layout under the upper area at its height, and its plot
      // all of its chart but the chart's margins (24 above, 54 below).
      const s = r.asaSpectrum;
      assert.ok(Math.abs(s.upper - Math.min(190, s.main - 120)) <= 0.5, `${at}: the upper area ${JSON.stringify(s)}`);
      assert.ok(s.box >= 0.52 * s.layout - 0.5, `${at}: the ASA spectrum's share ${JSON.stringify(s)}`);
      assert.ok(Math.abs(s.plot - (s.chart - 78)) <= 0.5, `${at}: the ASA spectrum's plot ${JSON.stringify(s)}`);
      assert.ok(
        s.plot >= leastPlot(SIZE, 'recorder-asa', 'recorder-spectrum-chart'),
        `${at}: the ASA spectrum's plot ${JSON.stringify(s)}`,
      );
      // The results take the rest: rows whole in view as the table's box holds them, and every row
      // reached by scrolling.
      assert.deepEqual(
        r.asa,
        { summary: true, rows: 3, inView: leastRows(SIZE, 'asa'), reached: [true, true, true, true] },
        `${at}: the ASA results`,
      );
      assert.deepEqual(r.underBar, { spectrum: [], asa: [] }, `${at}: under the status bar`);
    }
  } finally {
    user.cleanup();
  }
});

// One spinning process per core while `run` runs, as on a loaded machine.
async function whileBusy(run) {
  const spinners = Array.from({ length: availableParallelism() }, () =>
    spawn('sh', ['-c', 'while :; do :; done'], { stdio: 'ignore' }),
  );
  try {
    return await run();
  } finally {
    for (const s of spinners) s.kill('SIGKILL');
  }
}

test('keys typed into the 1X field and clicks right after a move act once and in order on a busy machine', async () => {
  const user = userEnv();
  try {
    const file = fixtureFile(user, 'bench/Bench-01_A.fft');
    const out = await whileBusy(() => runProbe(user, ['--script', kitScript(user, 'typing.js', { FILE: file })]));
    const r = out.result;
    assert.equal(typeof r, 'object', r);
    assert.deepEqual(out.console, []);
    // The field held each key as typed.
    assert.deepEqual(r.first, { values: ['1', '15', '150', '1500'], field: '1500', hz: '25.00', marker: 25 });
    assert.deepEqual(r.second, {
      values: ['9', '98', '987', '987.', '987.5'],
      field: '987.5',
      hz: '16.46',
      marker: 987.5 / 60,
    });
    assert.deepEqual(r.held, { field: '4', repeats: 0 });
    // Each click ticked its box once, under the tooltip of the place the pointer came from.
    assert.ok(r.coveredByTooltip, JSON.stringify([r.tooltip, r.geometry]));
    assert.deepEqual(
      r.clicks.map((c) => c.after),
      [
        [true, false, true, true],
        [true, false, false, true],
        [true, true, false, true],
      ],
    );
    for (const c of r.clicks) assert.deepEqual(c.drawn, c.after);
  } finally {
    user.cleanup();
  }
});

// The 1X field typed in four windows at once, each in an X server of its own, on a busy machine:
// KORVANE_TYPING_ROUNDS rounds in each (tests/smoke/typing_stress.sh runs 20; the regular run
// leaves it to the typing test above, whose held key shows the key auto-repeat off). Every value
// the page stored is the one typed.
const typingRounds = Number(process.env.KORVANE_TYPING_ROUNDS ?? 0);
test(
  'the 1X field typed in four windows at once stores exactly what was typed, every round',
  { skip: typingRounds > 0 ? false : 'run by tests/smoke/typing_stress.sh' },
  async () => {
    const users = Array.from({ length: 4 }, userEnv);
    try {
      const base = 200 + (process.pid % 100) * 40;
      const runs = await Promise.all(
        users.map((user, w) =>
          runProbe(
            user,
            [
              '--script',
              kitScript(user, 'typing_stress.js', {
                FILE: fixtureFile(user, 'bench/Bench-01_A.fft'),
                ROUNDS: typingRounds,
              }),
            ],
            { guardS: GUARD_S + 60 * typingRounds, server: base + 10 * w },
          ),
        ),
      );
      for (const [w, out] of runs.entries()) {
        const where = `window ${w + 1}`;
        assert.deepEqual(out.console, [], where);
        assert.ok(Array.isArray(out.result), `${where}: ${out.result}`);
        assert.equal(out.result.length, typingRounds, where);
        for (const [i, r] of out.result.entries()) {
          const hz = Number(r.typed) / 60;
          assert.deepEqual(
            r,
            { typed: r.typed, field: r.typed, hz: hz.toFixed(2), marker: hz, repeats: 0 },
            `${where}, round ${i + 1}`,
          );
        }
      }
    } finally {
      for (const user of users) user.cleanup();
    }
  },
);

test('a spectrum CSV of 2,000,000 lines opens and draws; a 1X typed with a decimal comma analyses it', async () => {
  const user = userEnv();
  try {
    const file = join(user.dir, 'Long spectrum.csv');
    const lines = ['Frequency;Amplitude'];
    for (let i = 0; i < 2_000_000; i++)
      lines.push(`${(i * 0.005).toFixed(3)};${(i % 40_000 === 7_000 ? 2.5 : 0.01).toFixed(6)}`);
    writeFileSync(file, lines.join('\n') + '\n');
    const out = await runProbe(user, ['--script', kitScript(user, 'long_spectrum.js', { FILE: file })]);
    const r = out.result;
    assert.equal(typeof r, 'object', r);
    assert.deepEqual(out.console, []);
    assert.deepEqual(out.scriptDialogs, []);
    // The chart draws a display series of the whole range, of about 20,000 points, both ends kept.
    assert.ok(r.points > 10_000 && r.points <= 22_002, `${r.points} points drawn`);
    assert.deepEqual(r.ends, [0, 9999.995]);
    assert.ok(r.colours > 8, `${r.colours} colours`);
    assert.deepEqual([r.field, r.hz, r.entered], ['1796,5', '29.94', 'Въведена: 1796.5 RPM | 29.942 Hz']);
    assert.ok(r.rows > 0, `${r.rows} rows`);
    assert.equal(r.analysisArgs, 'aside');
  } finally {
    user.cleanup();
  }
});

// A spectrum CSV of 65,536 lines to 12 kHz: a low floor and a few peaks.
function spectrumCsv(path) {
  const n = 65_536;
  const peaks = [
    [29.95, 0.8],
    [59.9, 0.5],
    [162.2, 0.4],
    [1800, 0.9],
    [3688.66, 2.2],
    [5400, 0.7],
  ];
  const lines = ['Frequency,Amplitude'];
  for (let i = 0; i < n; i++) {
    const f = (i * 12_000) / n;
    let a = 0.01 + 0.005 * Math.sin(i * 0.37) ** 2;
    for (const [at, height] of peaks) a += height * Math.exp(-((((f - at) * n) / 18_000) ** 2));
    lines.push(`${f.toFixed(6)},${a.toFixed(6)}`);
  }
  writeFileSync(path, lines.join('\n') + '\n');
  return path;
}

test('at 800 × 600 and 1280 × 775 a kept cursor reading stays beside its point, inside its chart, as the chart changes under it', async () => {
  const user = userEnv();
  try {
    const FILE = spectrumCsv(join(user.dir, 'spectrum.csv'));
    for (const [SIZE, THEME] of [
      [[800, 600], 'light'],
      [[1280, 775], 'dark'],
    ]) {
      const out = await runProbe(user, ['--script', kitScript(user, 'kept_cursor.js', { FILE, SIZE, THEME })]);
      const r = out.result;
      const at = `${SIZE.join(' × ')} ${THEME}`;
      assert.equal(typeof r, 'object', `${at}: ${r}`);
      assert.deepEqual(out.console, [], at);
      assert.deepEqual(
        r.steps.map((s) => s.name),
        ['Peak', 'RMS', '1X row', '1X typed', 'zoomed in', 'zoomed out'],
        at,
      );
      // Its point out of view, the reading is hidden; back in view, it shows again.
      for (const { name, readings } of r.steps) {
        assert.equal(readings.length, name === 'zoomed in' ? 0 : 1, `${at}, ${name}: ${JSON.stringify(readings)}`);
        if (readings.length === 0) continue;
        const [reading] = readings;
        assert.deepEqual(
          { ...reading, distance: reading.distance <= 40 },
          { ...reading, inChart: true, inWindow: true, distance: true },
          `${at}, ${name}: ${JSON.stringify(reading)}`,
        );
      }
    }
  } finally {
    user.cleanup();
  }
});

// The columns where two images of the same size differ, in runs with gaps of at most `gap` px.
function differingRuns(a, b, gap = 4) {
  assert.deepEqual([a.width, a.height], [b.width, b.height]);
  const runs = [];
  for (let x = 0; x < a.width; x++) {
    let differs = false;
    for (let y = 0; y < a.height && !differs; y++) differs = a.pixel(x, y).some((v, i) => v !== b.pixel(x, y)[i]);
    if (!differs) continue;
    if (runs.length && x - runs.at(-1)[1] <= gap + 1) runs.at(-1)[1] = x;
    else runs.push([x, x]);
  }
  return runs;
}

test('typed back to its value with real keys, the 1X keeps its analysis on the chart, in the panel and in the chart image; the harmonic count shows what is typed', async () => {
  const user = userEnv();
  try {
    const FILE = fixtureFile(user, 'harmonics/Fan-02_A.fft');
    const OUT = join(user.dir, 'images');
    mkdirSync(OUT);
    const out = await runProbe(user, ['--script', kitScript(user, 'typed_fields.js', { FILE, OUT })]);
    const r = out.result;
    assert.equal(typeof r, 'object', r);
    assert.deepEqual(out.console, []);
    assert.deepEqual(r.before, { markers: 10, significant: 10 });
    // Backspace and "0" again; all of it typed again: the peak markers the panel counts, and as
    // many marked places in the chart image (its difference from the image without them).
    const unmarked = readPng(readFileSync(join(OUT, 'unmarked.png')));
    for (const [i, retyped] of r.retyped.entries()) {
      assert.deepEqual(retyped, { typed: '1500', markers: 10, significant: 10, rows: 10 }, `retyping ${i + 1}`);
      const marked = differingRuns(readPng(readFileSync(join(OUT, `retyped-${i + 1}.png`))), unmarked);
      assert.equal(marked.length, 10, `retyping ${i + 1}: the image's marked places ${JSON.stringify(marked)}`);
    }
    // 10, two Backspaces and 8: 8 harmonics; all replaced by 25: 25, whose markers end at the
    // spectrum's last line (19 × 25 Hz of 497.5 Hz).
    assert.deepEqual(r.counts, [
      { whileTyped: '8', after: '8', markers: 8 },
      { whileTyped: '25', after: '25', markers: 19 },
    ]);
  } finally {
    user.cleanup();
  }
});

test('at 800 × 600 the sampled overview of a long recording cuts its title, whose tooltip holds all of it, light and dark', async () => {
  const user = userEnv();
  try {
    const FILE = join(user.dir, 'Run-up of the feed pump, drive end.wav');
    execFileSync(join(build, 'korvane-fixture'), ['avv711-long', FILE]);
    const out = await runProbe(user, ['--script', kitScript(user, 'sampled_title.js', { FILE })]);
    const r = out.result;
    assert.equal(typeof r, 'object', r);
    assert.deepEqual(out.console, []);
    for (const theme of ['light', 'dark']) {
      const t = r[theme];
      assert.equal(t.cut, true, `${theme}: ${JSON.stringify(t)}`);
      assert.equal(t.head, 'Запис: Run-up of the feed pump, drive end');
      assert.equal(t.notes.length, 3, theme);
      assert.deepEqual([t.notes[0], t.notes[2]], ['≈ мин: -1.5 max: 1.5', 'Извадков обзор — непълен'], theme);
      assert.match(t.notes[1], /^\| RPM \d+ – \d+$/, theme);
      assert.equal(t.tip, [t.head, ...t.notes].join(' '), theme);
    }
  } finally {
    user.cleanup();
  }
});

test('names with a right-to-left override turn no text around them in the web view: the page and its canvas', async () => {
  const user = userEnv();
  try {
    const dir = join(user.dir, 'names');
    execFileSync(join(build, 'korvane-fixture'), ['hostile-names', dir]);
    const file = join(dir, 'Turned\u202e-01.atfx');
    copyFileSync(join(dir, 'Turned.atfx'), file);
    const out = await runProbe(user, [
      '--script',
      kitScript(user, 'file_texts.js', { FILE: file }, [join(root, 'tests', 'e2e', 'lib', 'text_order.js')]),
    ]);
    const r = out.result;
    assert.equal(typeof r, 'object', r);
    assert.deepEqual(out.console, []);
    for (const [what, lefts] of [
      ['the measurement time', r.time],
      ['the RMS value', r.rms],
    ]) {
      assert.ok(lefts, `${what} is shown`);
      assert.ok(
        lefts.every((x, i) => i === 0 || x > lefts[i - 1]),
        `${what} reads left to right: ${lefts}`,
      );
    }
    assert.deepEqual(r.canvas, { isolated: true, open: false });
    assert.equal(r.yName, 'Амплитуда [\u200e\u2068\u05d0\u202emm/s\u202c\u2069\u200e RMS]');
  } finally {
    user.cleanup();
  }
});

test('a right-click brings no browser menu: text fields keep their editing items, charts their own menu', async () => {
  const user = userEnv();
  try {
    const fft = fixtureFile(user, 'single.fft');
    // The native menus' texts in English, whatever the machine's language.
    user.env.LC_ALL = 'C.UTF-8';
    const r = (await runProbe(user, ['--script', kitScript(user, 'menus.js'), '--', fft])).result;
    assert.equal(typeof r, 'object', r);
    assert.deepEqual(r.page, []);
    assert.equal(r.field.length, 1);
    const labels = r.field[0].map((l) => l.replace(/_/g, ''));
    for (const item of ['Cut', 'Copy', 'Paste', 'Select All']) assert.ok(labels.includes(item), `${item} in ${labels}`);
    assert.ok(!labels.some((l) => /Back|Forward|Stop|Reload|Inspect/.test(l)), labels.join(', '));
    assert.notEqual(labels[0], '-');
    assert.notEqual(labels.at(-1), '-');
    assert.deepEqual(r.chart.native, []);
    assert.ok(r.chart.page > 5, `${r.chart.page} items in the chart's menu`);
  } finally {
    user.cleanup();
  }
});

test('the window state is written on close and honoured on the next start; local storage survives', async () => {
  const user = userEnv();
  try {
    const setItem = join(user.dir, 'set.js');
    writeFileSync(setItem, "localStorage.setItem('korvane.smoke', 'kept'); return true;");
    await runProbe(user, ['--script', setItem, '--place', '100,80,900,700']);
    assert.deepEqual(JSON.parse(readFileSync(user.stateFile, 'utf8')), {
      main: { width: 900, height: 700, x: 100, y: 80 },
    });

    const getItem = join(user.dir, 'get.js');
    writeFileSync(getItem, "return localStorage.getItem('korvane.smoke');");
    const second = await runProbe(user, ['--script', getItem]);
    assert.deepEqual(second.window, { width: 900, height: 700, x: 100, y: 80, title: 'Korvane', maximized: false });
    assert.equal(second.result, 'kept');
  } finally {
    user.cleanup();
  }
});

test('a file dragged onto the window reaches the page as events with its path and opens; the view stays', async () => {
  const user = userEnv();
  try {
    const file = join(user.dir, 'Drop me.fft');
    copyFileSync(fixtureFile(user, 'single.fft'), file);
    const out = join(user.dir, 'drag.json');
    // Inside one Xvfb: the probe with a drag source beside the window, and the mouse moved by
    // xdotool at a hand's pace, released once the page has had the drag at the drop point.
    const ready = join(user.dir, 'ready');
    const script = `"${probe}" --script "${join(here, 'drag.js')}" --drag-source "${pathToFileURL(file).href}" \
        --ready-file "${ready}" > "${out}" &
      pid=$!
      echo "step: waiting for the page to be ready for the drag" >&2
      until [ -e "${ready}" ]; do sleep 0.1; done
      echo "step: waiting for the drag source's window" >&2
      xdotool search --sync --onlyvisible --name '^Drag source$' > /dev/null
      xdotool mousemove 900 80 mousedown 1
      for x in 890 870 840 800 700 500 400; do xdotool mousemove $x 300; sleep 0.15; done
      echo "step: waiting for the page to have the drag at the drop point" >&2
      until [ -e "${ready}.over" ]; do xdotool mousemove 401 300 mousemove 400 300; sleep 0.1; done
      xdotool mouseup 1
      echo "step: waiting for korvane-probe to end" >&2
      wait $pid`;
    const run = await runGuarded('xvfb-run', [...XVFB, 'sh', '-c', script], { env: user.env, what: 'the drag' });
    assert.equal(run.code, 0, run.stderr);
    const r = JSON.parse(readFileSync(out, 'utf8')).result;
    assert.deepEqual(r, {
      kinds: ['drag-enter', 'drag-over', 'drag-drop'],
      enterPaths: [file],
      dropPaths: [file],
      dropPosition: { x: 400, y: 300 },
      location: 'korvane://localhost/index.html',
      opened: 'Drop me | 05.03.2024 14:07:09',
    });
  } finally {
    user.cleanup();
  }
});

test('the page reaches nothing but its own scheme: no fetch, image, WebSocket or script reaches a loopback listener', async () => {
  const user = userEnv();
  const reached = [];
  let connections = 0;
  const listener = createServer((socket) => {
    connections += 1;
    socket.once('data', (d) => reached.push(String(d).split('\r\n')[0]));
    socket.on('error', () => {});
    setImmediate(() => socket.destroy());
  });
  try {
    await new Promise((resolve) => listener.listen(0, '127.0.0.1', resolve));
    const LISTENER = `http://127.0.0.1:${listener.address().port}/`;
    const out = await runProbe(user, ['--script', kitScript(user, 'network.js', { LISTENER })]);
    // Nothing came, not even a connection that sent nothing.
    assert.deepEqual(reached, []);
    assert.equal(connections, 0);
    assert.deepEqual(out.result, {
      fetch: 'refused (TypeError)',
      image: 'refused',
      webSocket: 'refused (SecurityError)',
      script: 'refused',
      moduleImport: 'refused (TypeError)',
      styleSheet: 'refused',
      violations: ['connect-src', 'img-src', 'script-src-elem', 'style-src-elem'],
      ownScheme: 200,
    });
  } finally {
    listener.close();
    user.cleanup();
  }
});

test('korvane itself, as installed, starts, shows a page that is not blank, and ends cleanly on SIGTERM', async () => {
  const user = userEnv();
  try {
    const fft = fixtureFile(user, 'pump/Pump-01_A.fft');
    const shot = join(process.env.KORVANE_SCREENSHOTS ?? user.dir, 'screen.png');
    const prefix = join(user.dir, 'installed');
    execFileSync('cmake', ['--install', build, '--prefix', prefix], { stdio: 'ignore' });
    const extensions = () => readFileSync(join(user.dir, 'extensions'), 'utf8').trim();
    // Inside one Xvfb: start korvane, wait for its window, take the screen until the page shows,
    // and then until the startup file's charts are drawn (many colours) and the screen is still;
    // then the page extension that its web process loaded.
    const script = `"${prefix}/bin/korvane" "${fft}" & pid=$!
      echo "step: waiting for the window" >&2
      until xwininfo -root -tree | grep -q '"Korvane"'; do sleep 0.1; done
      echo "step: waiting for the page to show (more than 2 colours)" >&2
      until import -window root -crop 800x600+0+0 "${shot}" && [ "$(convert "${shot}" -format %k info:)" -gt 2 ]; do sleep 0.5; done
      echo "step: waiting for the charts drawn (more than 64 colours) and the screen still" >&2
      until sleep 0.5 && cp "${shot}" "${shot}.before" && import -window root -crop 800x600+0+0 "${shot}" &&
        [ "$(convert "${shot}" -format %k info:)" -gt 64 ] && cmp -s "${shot}" "${shot}.before"; do :; done
      for web in $(pgrep -P $pid WebKitWebProces); do grep -o '/.*korvane-page-extension.so' /proc/$web/maps; done \
        | sort -u > "${user.dir}/extensions"
      kill -TERM $pid; wait $pid`;
    const run = await runGuarded('xvfb-run', [...XVFB, 'sh', '-c', script], {
      env: user.env,
      what: 'korvane as installed',
    });
    assert.equal(run.code, 0, run.stderr);
    const colours = Number(execFileSync('convert', [shot, '-format', '%k', 'info:'], { encoding: 'utf8' }));
    assert.ok(colours > 2, `the window looks blank (${colours} colours)`);
    assert.ok(existsSync(user.stateFile), 'no window state written');
    const loaded = extensions();
    assert.ok(
      loaded.startsWith(`${prefix}/`) && loaded.endsWith('/korvane/web-extensions/korvane-page-extension.so'),
      loaded,
    );
  } finally {
    user.cleanup();
  }
});

test('SIGTERM ends korvane also while its message box is open', async () => {
  const user = userEnv();
  try {
    const broken = join(user.dir, 'broken.fft');
    writeFileSync(broken, 'neither TXV nor anything else');
    // The startup file fails to open: the page's alert is a second window named "Korvane".
    const script = `"${korvane}" "${broken}" & pid=$!
      echo "step: waiting for the message box beside the window" >&2
      until [ "$(xwininfo -root -tree | grep -c '^ *0x[0-9a-f]* "Korvane":')" -ge 2 ]; do sleep 0.1; done
      xwininfo -root -tree | grep -c '^ *0x[0-9a-f]* "Korvane":'
      echo "step: waiting for korvane to end on SIGTERM" >&2
      kill -TERM $pid; wait $pid`;
    // In a process group of its own, so that a korvane that does not end is ended with it.
    const run = await runGuarded('xvfb-run', [...XVFB, 'sh', '-c', script], {
      env: user.env,
      what: 'korvane with its message box',
    });
    assert.equal(run.stdout.trim(), '2', 'the message box did not show');
    assert.equal(run.code, 0, run.stderr);
    assert.ok(existsSync(user.stateFile), 'no window state written');
  } finally {
    user.cleanup();
  }
});

test('without a display korvane writes its message to stderr and exits with 101', () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = spawnSyncText(korvane, [], env);
  assert.equal(result.status, 101);
  assert.match(result.stderr, /^failed to run the application: cannot open display \(DISPLAY is not set\)$/m);
});

function spawnSyncText(cmd, args, env) {
  try {
    const stdout = execFileSync(cmd, args, {
      env,
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'pipe'],
      timeout: GUARD_S * 1000,
    });
    return { status: 0, stdout, stderr: '' };
  } catch (e) {
    return { status: e.status, stdout: e.stdout, stderr: e.stderr };
  }
}

test('replies that come after the page was idle arrive whole, and keep no script context alive', async () => {
  const user = userEnv();
  try {
    const r = (await runProbe(user, ['--script', join(here, 'late_replies.js')])).result;
    assert.deepEqual(r, {
      gone: { ok: true, value: true },
      small: { ok: true, value: [1 / 3, 0.001 + 1 / 3, 0.002 + 1 / 3] },
      failed: { ok: false, error: 'held, then failed' },
      large: { ok: true, length: 40000, same: true },
      afterwards: { ok: true, value: null },
    });
  } finally {
    user.cleanup();
  }
});

// The leaks of a sanitizer build's report at exit that are the program's own: those whose first
// frames past the allocator (the sanitizer, libstdc++, GLib and GObject) hold a frame of the
// program. Libraries' own leaks (caches of GTK, fontconfig, D-Bus, the accessibility bridge…)
// are left to them. Each as its text.
function ownLeaks(report) {
  const plumbing =
    /asan_|libsanitizer|libstdc\+\+|libglib-2\.0|libgobject-2\.0|in operator new|in g_(malloc|slice|type_create)/;
  return report
    .split(/\n(?=(?:Direct|Indirect) leak of)/)
    .filter((block) => /^(Direct|Indirect) leak of/.test(block))
    .filter((block) => {
      const frames = block.split('\n').filter((l) => /^\s+#\d+ /.test(l));
      return frames
        .filter((f) => !plumbing.test(f))
        .slice(0, 3)
        .some((f) => f.includes(`${root}/src/`) || f.includes(`${root}/tests/`));
    });
}

// The soak: KORVANE_SOAK_ROUNDS rounds of soak.js (default 3), however long they take, and more
// until KORVANE_SOAK_SECONDS have passed when that is set (a long soak: 1800 for half an hour);
// then the figures. Prints the memory after each round and the idle CPU at the end. KORVANE_PROBE
// runs another build of the probe: with a sanitizer build, its report is checked too (no error,
// no leak of its own). Its hang guard: 20 minutes a round (a round under the sanitizers on a busy
// machine takes a few), besides the seconds asked for.
test('the window lasts through rounds of every mode: alive, answering, memory flat, idle at rest', async () => {
  const user = userEnv();
  try {
    const rounds = Math.max(2, Number(process.env.KORVANE_SOAK_ROUNDS ?? 3));
    const seconds = Number(process.env.KORVANE_SOAK_SECONDS ?? 0);
    const dir = modeFixtures(user);
    execFileSync(join(build, 'korvane-fixture'), ['avv711-long', join(dir, 'Long.wav')]);
    const set = join(dir, 'compare-set');
    mkdirSync(set);
    for (const f of ['pump/Pump-01_A.fft', 'harmonics/Fan-02_A.fft', 'compare/Old-795M.fft'])
      copyFileSync(join(dir, f), join(set, f.split('/')[1]));
    const out = join(user.dir, 'out');
    mkdirSync(out);
    const consts = {
      FILES: {
        pump: join(dir, 'pump', 'Pump-01_A.fft'),
        fan: join(dir, 'harmonics', 'Fan-02_A.fft'),
        rucd: join(dir, 'rucd', 'Runup-01.csv'),
        recording: join(dir, 'Harmonics.wav'),
        long: join(dir, 'Long.wav'),
      },
      COMPARE_DIR: set,
      COMPARE_COUNT: 3,
      OUT: out,
    };
    // The file chooser keeps its settings in memory, not in a desktop settings service.
    user.env.GSETTINGS_BACKEND = 'memory';
    const run = await runGuarded(
      'xvfb-run',
      [
        ...XVFB,
        process.env.KORVANE_PROBE ?? probe,
        '--script',
        kitScript(user, 'soak.js', consts),
        '--rounds',
        String(rounds),
        '--rounds-for',
        String(seconds),
      ],
      { env: user.env, what: 'the soak', guardS: seconds + 1200 * (rounds + 1), echo: false },
    );
    const report = run.stderr;
    assert.ok(!/ERROR: AddressSanitizer|runtime error:/.test(report), report.slice(-20000));
    const own = ownLeaks(report);
    assert.deepEqual(own, [], own.join('\n'));
    const sanitizer = /LeakSanitizer/.test(report);
    assert.ok(
      run.code === 0 || (sanitizer && own.length === 0),
      `exit ${run.code} ${run.signal ?? ''}: ${report.slice(-4000)}`,
    );
    const r = JSON.parse(run.stdout.trim().split('\n').pop());
    const memory = r.rounds.map((round) => round.memory);
    const took = r.rounds.length ? (r.rounds.at(-1).ms - r.rounds[0].ms) / 1000 : 0;
    console.log(
      `soak: ${r.rounds.length} rounds (${took.toFixed(0)} s from the end of the first to the last); memory after each (kB, ui/web): ` +
        `${memory.map((m) => `${m.ui}/${m.web}`).join(' ')}; idle CPU (% of a core): ui ${r.idle?.ui}, web ${r.idle?.web}` +
        (sanitizer ? `; sanitizer: no error, no leak of the program's own` : ''),
    );
    for (const round of r.rounds) assert.equal(typeof round.result, 'object', String(round.result));
    assert.ok(r.rounds.length >= rounds, `only ${r.rounds.length} of ${rounds} rounds`);
    for (const { result } of r.rounds) {
      assert.deepEqual(result.cancelled, ['Statistics cancelled', 'ASA analysis cancelled']);
      assert.deepEqual(result.whileDialogOpen, {
        dialog: true,
        late: 50000,
        paced: [10, '0,1,2,3,4,5,6,7,8,9'],
        asa: true,
      });
    }
    // Nothing changes at rest, so no animation, timer or render loop of the page runs.
    assert.deepEqual(r.answers, { version: '2.2.1', framesAtRest: 0 });
    // After the run: the least of the last three rounds against the process's working size, the
    // larger of rounds 2 and 3 (one of them a round on a reloaded page; in a short run, round 1).
    // The web process's size swings with its collections from round to round (over 53 rounds
    // between 794 and 1,112 MB, with 831 and 977 MB after rounds 2 and 3), and round 1 alone,
    // before its caches, compiled code and chart buffers reach their working size, may sit 30 %
    // under it.
    const warmRounds = memory.length >= 5 ? memory.slice(1, 3) : memory.slice(0, 1);
    for (const which of ['ui', 'web']) {
      const warm = Math.max(...warmRounds.map((m) => m[which]));
      const after = Math.min(...memory.slice(-3).map((m) => m[which]));
      assert.ok(after <= 1.5 * warm, `${which} memory grew: ${memory.map((m) => m[which])}`);
    }
    // Measured once every request and worker job that the rounds started has ended.
    assert.ok(r.idle.ui < 5 && r.idle.web < 5, `not at rest: ${JSON.stringify(r.idle)}`);
    assert.deepEqual(r.console, []);
    assert.deepEqual(r.scriptDialogs, []);
  } finally {
    user.cleanup();
  }
});
