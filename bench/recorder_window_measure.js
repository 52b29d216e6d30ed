// In-page measurement of the recorder window benchmark, after the helpers of page_frames.js: the
// body of an async function with
// `path` (an AVV-711 recording with a tachometer), `trendBlock` and `trendOverlap` (the settings
// of the trend's rows) in scope. The open dialog is answered in the page itself. Each figure has
// its floor from the same window, and the longest frame while it was measured (the largest gap
// between two animation frames):
//   step:      "Стъпка надясно" pressed to the drawn spectrum of the next block (4096 frames),
//              median of 15; floor: the same block read alone through the bridge (reply parsed).
//   trend:     the Trend tab's first draw of the rows of trendBlock/trendOverlap: the press to
//              the painted frame with its lines, and the longest frame from the press until 1 s
//              after it.
//   tabs:      each tab pressed to its painted frame, the first time and again, and the ASA mode
//              turned on and off twice; floor: a frame (its callback to the task after it) without
//              a press.
//   waterfall: "3D Waterfall" pressed to all 80 slices drawn; floor: the 80 block reads of the
//              same starts one after the other through the bridge.
// "Painted" is the first task after the next animation frame; a change that comes in a task of its
// own (a reply) is seen in that task (`changed`), so that the next frame is the one that draws it.
const task = () =>
  new Promise((r) => {
    const c = new MessageChannel();
    c.port1.onmessage = () => r();
    c.port2.postMessage(null);
  });
const painted = async () => {
  await frame();
  await task();
};
// Resolves right after the change of the page that makes test() hold (at once if it holds); fails
// after `ms` naming `what`.
const changed = (test, ms, what) =>
  new Promise((resolve, reject) => {
    if (test()) return resolve();
    const observer = new MutationObserver(() => {
      if (!test()) return;
      observer.disconnect();
      clearTimeout(timer);
      resolve();
    });
    const timer = setTimeout(() => {
      observer.disconnect();
      reject(new Error(`timed out waiting for ${what}`));
    }, ms);
    observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  });
const visible = (e) => e.getClientRects().length > 0;
const named = (selector, name) =>
  [...document.querySelectorAll(selector)].find(
    (e) => visible(e) && [e.getAttribute('aria-label'), e.getAttribute('title'), e.textContent.trim()].includes(name),
  );
const button = async (name) => {
  await until(() => named('button', name), 300000, `the button ${name}`);
  return named('button', name);
};
function choose(labelText, value) {
  const label = [...document.querySelectorAll('label')].find((l) => l.textContent.trim().startsWith(labelText));
  const select = label.querySelector('select');
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, String(value));
  select.dispatchEvent(new Event('change', { bubbles: true }));
}
const text = (id) => document.querySelector(`[data-testid="${id}"]`)?.textContent ?? '';
const shownText = (id) => {
  const e = document.querySelector(`[data-testid="${id}"]`);
  return e && visible(e) ? e.textContent : '';
};
// The statistics replies (or failures: too many blocks on a long recording) the page has had; a
// job is done once its reply is in and the status bar shows no progress of it (the reply taken
// into the page's table, or its failure shown).
let statisticsReplies = 0;
const statisticsDone = (replies) => () =>
  statisticsReplies > replies && !text('recorder-statusbar').includes('Прекрати');

// The longest gap between two animation frames since `watch.start()`.
const watch = (() => {
  let last = 0;
  let longest = 0;
  const tick = (t) => {
    if (last) longest = Math.max(longest, t - last);
    last = t;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  return {
    start: () => {
      last = performance.now();
      longest = 0;
    },
    longest: () => longest,
  };
})();

const read = async (startFrame, frameCount) => {
  const reply = await window.webkit.messageHandlers.korvane.postMessage({
    cmd: 'recorder_read_wav_block',
    args: JSON.stringify({ filePath: path, startFrame, frameCount, selectedChannels: [0], includeTacho: false }),
  });
  JSON.parse(reply);
};

const handler = window.webkit.messageHandlers.korvane;
const post = handler.postMessage.bind(handler);
handler.postMessage = (message) => {
  if (message?.cmd === 'plugin:dialog|open') return Promise.resolve(JSON.stringify(path));
  const reply = post(message);
  if (message?.cmd === 'recorder_read_avd_statistics') {
    const settled = () => statisticsReplies++;
    reply.then(settled, settled);
  }
  return reply;
};
await window.webkit.messageHandlers.korvaneProbeInput?.postMessage({ resize: [1280, 775] });
(await button('Recorder')).click();
(await button('Отвори WAV запис')).click();
await until(() => shownText('recorder-spectrum-title'), 300000, 'the spectrum of the first block');
await until(statisticsDone(0), 900000, 'the statistics');
const settings = async (block, overlap) => {
  const replies = statisticsReplies;
  (await button('Настройки')).click();
  await until(() => document.querySelector('[role="dialog"] select'), 300000, 'the settings');
  choose('Времевия блок', block);
  choose('Припокриване', overlap);
  (await button('Затвори')).click();
  await until(() => text('recorder-statusbar').includes(`Block: ${block}`), 300000, 'the new block size');
  await until(statisticsDone(replies), 900000, 'the statistics');
};
const out = {};

// The block step.
{
  const stepButton = await button('Стъпка надясно');
  const steps = [];
  watch.start();
  for (let i = 0; i < 15; i++) {
    const before = text('recorder-block-title');
    const t0 = performance.now();
    stepButton.click();
    await changed(() => text('recorder-block-title') !== before && shownText('recorder-spectrum-title'), 300000, 'the next spectrum');
    await painted();
    steps.push(performance.now() - t0);
  }
  const longest = watch.longest();
  const reads = [];
  for (let i = 0; i < 15; i++) {
    const t0 = performance.now();
    await read((i + 1) * 2048, 4096);
    reads.push(performance.now() - t0);
  }
  out.step = { ms: median(steps), floor: median(reads), longest };
}

// The trend's first draw, of the rows of trendBlock/trendOverlap.
await settings(trendBlock, trendOverlap);
{
  const tab = await button('Trend');
  watch.start();
  const t0 = performance.now();
  tab.click();
  await changed(() => document.querySelector('[data-testid="recorder-trend-chart"] canvas'), 300000, 'the trend chart');
  // The chart may show its axes before its lines: the first drawing it finishes with points, then
  // the task after that frame.
  const chart = document.querySelector('[data-testid="recorder-trend-chart"]').korvaneChart;
  const hasLines = () => chart.getOption().series.some((s) => s.data.length > 0);
  if (hasLines()) await painted();
  else {
    await new Promise((resolve) => {
      const finished = () => {
        if (!hasLines()) return;
        chart.off('finished', finished);
        resolve();
      };
      chart.on('finished', finished);
    });
    await task();
  }
  const ms = performance.now() - t0;
  const rows = Number(/Блокове: (\d+)/.exec(text('recorder-view'))?.[1] ?? 0);
  while (performance.now() - t0 < 1000) await frame();
  out.trend = { ms, rows, longest: watch.longest() };
}

// Tab switches, first and again, against a frame.
{
  // The Spectrum tab shows from the start, the Trend since its first draw; the ASA mode (its results
  // panel made anew each time it is turned on) is pressed on and off twice.
  const order = ['Spectrum', 'Table', 'Trend', 'Spectrum', 'Table', 'Trend', 'Spectrum', 'ASA', 'ASA', 'ASA', 'ASA'];
  const seen = new Set(['Trend', 'Spectrum']);
  out.tabs = [];
  let asaOn = false;
  for (const name of order) {
    const tab = await button(name);
    await painted();
    watch.start();
    const t0 = performance.now();
    tab.click();
    await painted();
    const ms = performance.now() - t0;
    await frame();
    const label = name === 'ASA' ? `ASA ${(asaOn = !asaOn) ? 'on' : 'off'}` : name;
    out.tabs.push({ tab: label, again: seen.has(label), ms, longest: watch.longest() });
    seen.add(label);
  }
  const frames = [];
  for (let i = 0; i < 15; i++) {
    await painted();
    const t0 = performance.now();
    await painted();
    frames.push(performance.now() - t0);
  }
  out.tabFloor = median(frames);
}

// The 3D waterfall of 80 slices at 4096 frames, against the same 80 reads.
await settings(4096, 50);
{
  const toggle = await button('3D Waterfall');
  watch.start();
  const t0 = performance.now();
  toggle.click();
  await until(() => /· 80\/80 блока/.test(text('recorder-waterfall')), 600000, 'the 80 slices read');
  await painted();
  await painted();
  const ms = performance.now() - t0;
  const longest = watch.longest();
  const starts = [];
  const n = Number(/Frames: ([\d\s\u00a0]+)/.exec(text('recorder-statusbar'))?.[1].replace(/\D/g, '') ?? 0);
  const last = Math.max(0, n - 4096);
  const blocks = Math.floor(last / 2048) + 1;
  const stride = Math.max(1, Math.ceil(blocks / 80));
  for (let k = 0; k < blocks; k += stride) starts.push(k * 2048);
  const t1 = performance.now();
  for (const s of starts.slice(0, 80)) await read(s, 4096);
  out.waterfall = { ms, floor: performance.now() - t1, slices: 80, longest };
}
return out;
