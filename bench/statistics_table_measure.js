// In-page measurement of the statistics table benchmark, the same in headless Chromium and in the
// real window: the body of an async function with `path` (an AVV-711 recording), `blockFrames`,
// `overlap` and `runs` in scope. The open dialog is answered in the page itself.
//   Each run: the A/V/D statistics of the whole recording at blockFrames/overlap, started by
//   choosing that overlap (after a run at 50 %, whose table is waited for first), with the Table
//   tab shown. Its parts, from the page's own clock:
//     tail:   the last progress message (every block counted) to the reply in the page (its text
//             or its bytes handed over aside, whichever comes first: the back end's work after
//             its last block and the reply's transport);
//     render: the reply in the page to the table in the document (parsing and the page's model
//             and rendering, wherever they run);
//     beforeFrame: the table in the document to the start of the next frame (the page's other
//             work in between);
//     paint:  that frame's start to its end (style, layout and paint of the table);
//     total:  the last progress message to the drawn table (what the user waits for);
//     longest: the main thread's longest time away from its task queue in that step (a message
//             to itself answered again and again: the largest gap between two answers).
const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
const task = () =>
  new Promise((r) => {
    const c = new MessageChannel();
    c.port1.onmessage = () => r();
    c.port2.postMessage(null);
  });
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
async function until(test, what, ms = 180000) {
  const end = performance.now() + ms;
  for (;;) {
    const value = test();
    if (value) return value;
    if (performance.now() > end) throw new Error(`timed out waiting for ${what}`);
    await frame();
  }
}
const visible = (e) => e.getClientRects().length > 0;
const named = (selector, name) =>
  [...document.querySelectorAll(selector)].find((e) => visible(e) && (e.getAttribute('aria-label') ?? e.textContent.trim()) === name);
const press = async (name) => (await until(() => named('button', name), `the button ${name}`)).click();
function choose(labelText, value) {
  const label = [...document.querySelectorAll('label')].find((l) => l.textContent.trim().startsWith(labelText));
  const select = label.querySelector('select');
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, String(value));
  select.dispatchEvent(new Event('change', { bubbles: true }));
}

// The bridge as the page uses it: the open dialog answered here, the statistics reply timed.
let run = null;
const handler = window.webkit.messageHandlers.korvane;
const post = handler.postMessage.bind(handler);
const arrived = (own, value) => {
  if (!own || own.replyAt) return;
  own.replyAt = performance.now();
  own.bytes = typeof value === 'string' ? value.length : value?.byteLength ?? 0;
};
handler.postMessage = (message) => {
  if (message?.cmd === 'plugin:dialog|open') return Promise.resolve(JSON.stringify(path));
  if (message?.cmd !== 'recorder_read_avd_statistics') return post(message);
  const own = run;
  return post(message).then((reply) => {
    if (typeof reply === 'string') arrived(own, reply);
    return reply;
  });
};
await until(() => window.__korvane, 'the bridge');
const deliver = window.__korvane.deliver;
window.__korvane.deliver = (channel, message) => {
  if (run && !run.doneAt && message && message.total > 0 && message.completed === message.total) run.doneAt = performance.now();
  return deliver(channel, message);
};
const bulk = window.__korvane.bulk;
window.__korvane.bulk = (id, value) => {
  arrived(run, value);
  return bulk(id, value);
};
// The gaps between the main thread's answers to its own messages, while a run is measured.
let pinging = false;
const ping = new MessageChannel();
let lastPing = 0;
ping.port1.onmessage = () => {
  const now = performance.now();
  if (run?.doneAt && !run.paintedAt) run.longest = Math.max(run.longest ?? 0, now - Math.max(lastPing, run.doneAt));
  lastPing = now;
  if (pinging) ping.port2.postMessage(null);
};
const startPing = () => {
  pinging = true;
  lastPing = performance.now();
  ping.port2.postMessage(null);
};

// The real window at the size of the Chromium page.
await window.webkit.messageHandlers.korvaneProbeInput?.postMessage({ resize: [1280, 860] });
const tableText = () => document.querySelector('.recorder-stat-toolbar')?.textContent ?? '';
await press('Recorder');
await press('Отвори WAV запис');
await until(() => document.querySelector('[data-testid="recorder-spectrum-title"]'), 'the recording');
await press('Table');
const settings = async (o) => {
  await press('Настройки');
  await until(() => document.querySelector('[role="dialog"] select'), 'the settings');
  choose('Времевия блок', blockFrames);
  choose('Припокриване', o);
  await press('Затвори');
};
const parts = { tail: [], render: [], beforeFrame: [], paint: [], total: [], longest: [] };
let rows = 0;
let bytes = 0;
for (let i = 0; i < runs; i++) {
  // A short run at 50 % first, so that the run measured starts from a drawn table of other rows.
  await settings(50);
  await until(() => document.querySelector('.recorder-stat-toolbar') && !/подготовка|\d+\/\d+/.test(document.body.innerText), 'the 50 % table');
  const before = tableText();
  const r = (run = {});
  const observer = new MutationObserver(() => {
    if (!r.shownAt && r.replyAt && tableText() && tableText() !== before) r.shownAt = performance.now();
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  await settings(overlap);
  startPing();
  await until(() => r.shownAt, 'the table', 300000);
  await frame();
  r.frameAt = performance.now();
  await task();
  r.paintedAt = performance.now();
  pinging = false;
  observer.disconnect();
  run = null;
  bytes = r.bytes;
  rows = Number(/Блокове: (\d+)/.exec(tableText())?.[1] ?? 0);
  parts.tail.push(r.replyAt - r.doneAt);
  parts.render.push(r.shownAt - r.replyAt);
  parts.beforeFrame.push(r.frameAt - r.shownAt);
  parts.paint.push(r.paintedAt - r.frameAt);
  parts.total.push(r.paintedAt - r.doneAt);
  parts.longest.push(r.longest ?? 0);
}
// The first run apart (its code and data cold), the median of the others.
const out = { rows, bytes, first: {}, median: {} };
for (const [k, v] of Object.entries(parts)) {
  out.first[k] = v[0];
  out.median[k] = median(v.slice(1));
}
return out;
