// In-page measurement of the export benchmarks, the same in headless Chromium and in the real
// window: the body of an async function with `files` ({fan, bench, recordings: [a, b], out}),
// `ROWS` (the statistics row counts, one per recording) and the helpers of page_frames.js in
// scope. Every export runs from its control's click until the reply of its file-writing command
// (the file is written), with its reference `writeMs`, the same call alone; `longestTaskMs` is the longest stretch in which the page's script
// thread ran nothing else meanwhile (a timer chain notes how long each of its turns waited).
// The native dialogs are answered at once; the recorder's statistics come from a table of
// ROWS[i] rows built here (the back end's reply of that size), so the CSV path runs on it.
//   pdf: the frequency-analysis report of files.fan (1X 1490 RPM);
//   png: the spectrum chart of files.bench (8 channels) saved from its context menu;
//   csv: the statistics table of each recording exported from the Table tab.
const handler = window.webkit.messageHandlers.korvane;
const post = handler.postMessage.bind(handler);
const answers = [];
const tables = [];
let written = null;
handler.postMessage = (message) => {
  const cmd = message?.cmd ?? '';
  if (cmd === 'plugin:dialog|save' || cmd === 'plugin:dialog|open') return Promise.resolve(JSON.stringify(answers.shift() ?? null));
  if (cmd === 'recorder_read_avd_statistics' && tables.length > 0) return Promise.resolve(tables.shift());
  const reply = post(message);
  if (cmd.startsWith('save_')) {
    reply.then(() => (written = { cmd, at: performance.now(), message }), () => {});
  }
  return reply;
};

// A statistics reply of `rows` blocks of three channels with a tachometer.
function statistics_reply(rows) {
  let seed = 7;
  const value = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648) * 10;
  const stats = () => ({ rms: value(), peak: value(), crestFactor: value(), kurtosis: value() });
  const list = () => [stats(), stats(), stats()];
  const out = [];
  for (let i = 0; i < rows; i++) {
    out.push({ startFrame: i * 102, timeSeconds: (i * 102 + 512) / 25600, rpm: 1500 + value(), rpmCoverage: 1, channels: list(), a: list(), v: list(), d: list() });
  }
  return JSON.stringify({ hasTacho: true, channelLabels: ['Channel 1', 'Channel 2', 'Channel 3'], rows: out });
}

// The turns of a timer chain; stopped at `end`, the longest wait of a turn before then.
function gap_meter() {
  const beats = [performance.now()];
  let on = true;
  const beat = () => {
    beats.push(performance.now());
    if (on) setTimeout(beat, 0);
  };
  setTimeout(beat, 0);
  return (end) => {
    on = false;
    let longest = 0;
    let last = beats[0];
    for (const t of beats) {
      if (t > end) break;
      longest = Math.max(longest, t - last);
      last = t;
    }
    return Math.max(longest, end - last);
  };
}

// Clicks `control` with the save dialog answered by `path`; the time until the file is written.
async function timed_export(click, path) {
  answers.push(path);
  written = null;
  await frame();
  const stop = gap_meter();
  const t0 = performance.now();
  click();
  await until(() => written !== null, 120000);
  const ms = written.at - t0;
  const longestTaskMs = stop(written.at);
  // The reference: the same file-writing call alone through the bridge.
  const r0 = performance.now();
  await post(written.message);
  const writeMs = performance.now() - r0;
  await frame();
  return { ms, longestTaskMs, writeMs, argsLength: typeof written.message.args === 'string' ? written.message.args.length : 0 };
}

const button = (name) =>
  [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.title ?? b.textContent.trim()) === name || b.textContent.trim() === name);
const drop = (path) => window.__korvane.deliver(3, { event: 'drag-drop', id: 0, payload: { paths: [path], position: { x: 0, y: 0 } } });
const chartsDrawn = (path) => () => {
  const boxes = [...document.querySelectorAll('.chart-box')];
  return boxes.length > 0 && boxes.every((b) => b.korvaneChart) && document.querySelector('.chart-source')?.title === path;
};
const setInput = (input, text) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
};

await until(() => document.querySelector('.app'));
// The real window at the size of the Chromium one.
const probeInput = window.webkit.messageHandlers.korvaneProbeInput;
if (probeInput) {
  await probeInput.postMessage({ resize: [1280, 900] });
  await until(() => innerWidth === 1280 && innerHeight === 900);
}
await new Promise((r) => setTimeout(r, 300));
const result = { pdf: [], png: [], csv: [] };

// ---- PDF report ----
drop(files.fan);
await until(chartsDrawn(files.fan));
document.querySelector('.rotation-toggle').click();
await until(() => button('Frequency analysis ▼'));
button('Frequency analysis ▼').click();
await until(() => document.querySelector('input[placeholder="RPM"]') && document.querySelector('.fa-panel'));
setInput(document.querySelector('input[placeholder="RPM"]'), '1490');
await until(() => document.querySelector('.fa-table tbody tr') && !document.querySelector('.fa-export').disabled, 60000);
for (let i = 0; i < 4; i++) {
  await until(() => !document.querySelector('.fa-export').disabled, 60000);
  result.pdf.push(await timed_export(() => document.querySelector('.fa-export').click(), `${files.out}/report-${i}.pdf`));
}

// ---- PNG of the 8-channel spectrum chart ----
drop(files.bench);
await until(chartsDrawn(files.bench));
const spectrumBox = () => [...document.querySelectorAll('.chart-box')].find((b) => b.dataset.testid.includes('spectrum'));
for (let i = 0; i < 4; i++) {
  const box = spectrumBox();
  const r = box.getBoundingClientRect();
  box.dispatchEvent(new MouseEvent('contextmenu', { clientX: r.left + r.width * 0.5, clientY: r.top + r.height * 0.4, bubbles: true, cancelable: true }));
  await until(() => [...document.querySelectorAll('.context-menu .menu-item')].some((b) => b.querySelector('.menu-label')?.textContent === 'Запиши графиката'));
  const item = [...document.querySelectorAll('.context-menu .menu-item')].find((b) => b.querySelector('.menu-label')?.textContent === 'Запиши графиката');
  result.png.push(await timed_export(() => item.click(), `${files.out}/chart-${i}.png`));
}

// ---- statistics CSV ----
document.querySelector('[title="Recorder — превключване на режима"]').click();
for (const [i, path] of files.recordings.entries()) {
  tables.push(statistics_reply(ROWS[i]));
  await until(() => document.querySelector('.recorder-open-button'));
  answers.push(path);
  document.querySelector('.recorder-open-button').click();
  await until(() => button('Table'));
  button('Table').click();
  await until(() => button('Експорт CSV') && document.body.textContent.includes(`Блокове: ${ROWS[i]} `), 120000);
  const one = await timed_export(() => button('Експорт CSV').click(), `${files.out}/stat-${i}.csv`);
  await until(() => button('Експорт CSV') && !button('Експорт CSV').disabled);
  result.csv.push({ rows: ROWS[i], ...one });
}
return result;
