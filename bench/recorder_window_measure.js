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
//   waterfall: "3D Waterfall" pressed to all 80 slices drawn, the first time in the window and
//              again; floor: the 80 block reads of the same starts one after the other through
//              the bridge, right after each. On the finished scene: a frame of it at rest (the
//              longest of the few frames after it is drawn again, median of 9); a rotation (a drag
//              of 24 moves) and a hover (40 moves along the lines) with the pointer, each with its
//              longest frame and the script of a pointer move (its event's listeners and the
//              chart's frame after it, less the drawing of the scene), the largest and the median.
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

// The 3D waterfall of 80 slices at 4096 frames: opened the first time in the window (its 3D part
// readied while the recorder was idle) and opened again, each against the same 80 reads right
// after it; then, on the finished scene: a frame of it at rest, a rotation and a hover with the
// pointer (real input).
await settings(4096, 50);
{
  const n = Number(/Frames: ([\d\s\u00a0]+)/.exec(text('recorder-statusbar'))?.[1].replace(/\D/g, '') ?? 0);
  const last = Math.max(0, n - 4096);
  const blocks = Math.floor(last / 2048) + 1;
  const stride = Math.max(1, Math.ceil(blocks / 80));
  const starts = [];
  for (let k = 0; k < blocks; k += stride) starts.push(k * 2048);
  const reads = async () => {
    const t1 = performance.now();
    for (const s of starts.slice(0, 80)) await read(s, 4096);
    return performance.now() - t1;
  };
  const open = async () => {
    const toggle = await button('3D Waterfall');
    await painted();
    watch.start();
    const t0 = performance.now();
    toggle.click();
    await until(() => /· 80\/80 блока/.test(text('recorder-waterfall')), 600000, 'the 80 slices drawn');
    await painted();
    await painted();
    return { ms: performance.now() - t0, longest: watch.longest(), floor: await reads() };
  };
  const first = await open();
  (await button('3D Waterfall')).click();
  await painted();
  const again = await open();
  const chart = document.querySelector('[data-testid="recorder-waterfall-canvas"]').korvaneChart;
  const zr = chart.getZr();
  // The longest frame of the few after `act`.
  const longestAfter = async (act, frames = 4) => {
    await painted();
    watch.start();
    act();
    for (let i = 0; i < frames; i++) await frame();
    return watch.longest();
  };
  const rest = [];
  for (let i = 0; i < 9; i++) rest.push(await longestAfter(() => zr.refresh()));
  // The script of each frame of the chart (its frame's work less the drawing of the scene) and of
  // each pointer event over the page (from its first listener to its last).
  const scripts = [];
  let eventStart = 0;
  let eventWork = 0;
  let drawing = 0;
  const onFirst = () => (eventStart = performance.now());
  const onLast = () => (eventWork += performance.now() - eventStart);
  window.addEventListener('mousemove', onFirst, true);
  window.addEventListener('mousemove', onLast, false);
  const paint = zr.painter.refresh;
  zr.painter.refresh = function (...args) {
    const t = performance.now();
    try {
      return paint.apply(this, args);
    } finally {
      drawing += performance.now() - t;
    }
  };
  const update = zr.animation.update;
  zr.animation.update = function (...args) {
    const t = performance.now();
    drawing = 0;
    try {
      return update.apply(this, args);
    } finally {
      if (eventWork > 0) scripts.push(eventWork + performance.now() - t - drawing);
      eventWork = 0;
    }
  };
  const canvas = document.querySelector('[data-testid="recorder-waterfall-canvas"]');
  const r = canvas.getBoundingClientRect();
  const input = (actions) => window.webkit.messageHandlers.korvaneProbeInput.postMessage(actions);
  const pointer = async (actions) => {
    await input([['move', r.left + r.width * 0.3, r.top + r.height * 0.5]]);
    await painted();
    scripts.length = 0;
    watch.start();
    await input(actions);
    for (let i = 0; i < 10; i++) await frame();
    const sorted = [...scripts].sort((a, b) => a - b);
    return { longest: watch.longest(), moves: scripts.length, most: sorted.at(-1) ?? 0, median: median(sorted) ?? 0 };
  };
  let turns = 0;
  chart.on('grid3dcamerachanged', () => turns++);
  const drag = [['down', '1']];
  for (let i = 1; i <= 24; i++) drag.push(['move', r.left + r.width * 0.3 + 8 * i, r.top + r.height * 0.5 + 2 * i], ['wait', '0.03']);
  drag.push(['up', '1']);
  const rotate = { ...(await pointer(drag)), turns };
  // Along the lines, as the page test hovers, and back.
  const selected = () => /Избрана честота: (\d+\.\d\d) Hz/.exec(text('recorder-waterfall'))?.[1];
  const seen = new Set();
  const watchSelection = new MutationObserver(() => seen.add(selected()));
  watchSelection.observe(document.querySelector('[data-testid="recorder-waterfall"]'), { subtree: true, characterData: true, childList: true });
  const path = [];
  for (let i = 0; i < 40; i++) {
    const k = i < 20 ? i : 39 - i;
    path.push(['move', r.left + r.width * (0.36 + 0.01 * k), r.top + r.height * (0.55 + 0.006 * k)], ['wait', '0.04']);
  }
  const hover = { ...(await pointer(path)), selections: seen.size };
  watchSelection.disconnect();
  zr.animation.update = update;
  zr.painter.refresh = paint;
  window.removeEventListener('mousemove', onFirst, true);
  window.removeEventListener('mousemove', onLast, false);
  out.waterfall = { first, again, rest: median(rest), rotate, hover, slices: 80 };
}
return out;
