// In-page measurement of the page benchmarks, the same in headless Chromium and in the real
// window: the body of an async function with `paths` (two copies of one measurement) in scope.
//   open: a dropped file (the page's drag-and-drop open path) until its charts are drawn; the
//         reference is the read_txv_fft call alone through the same bridge (reply parsed).
//   cursor: one pointer move over the spectrum chart until its frame is drawn: the frame's work
//         from its start to the end of the chart's render; the reference is an idle frame.
const until = (test, ms = 30000) => new Promise((resolve, reject) => {
  const end = performance.now() + ms;
  const step = () => (test() ? resolve() : performance.now() > end ? reject(new Error('timed out')) : requestAnimationFrame(step));
  step();
});
const frame = () => new Promise((r) => requestAnimationFrame(r));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

// The page's drop listener is its third shell channel ("drag-drop"; enter, over, drop, leave).
await until(() => document.querySelector('.app'));
await new Promise((r) => setTimeout(r, 300));
const drop = (path) => window.__korvane.deliver(3, { event: 'drag-drop', id: 0, payload: { paths: [path], position: { x: 0, y: 0 } } });
const drawn = (path) => () => {
  const boxes = [...document.querySelectorAll('.chart-box')];
  return boxes.length > 0 && boxes.every((b) => b.korvaneChart) && document.querySelector('.chart-source')?.title === path;
};

const open = [];
const read = [];
let points = 0;
for (let i = 0; i < 6; i++) {
  const path = paths[i % 2];
  const r0 = performance.now();
  const reply = await window.webkit.messageHandlers.korvane.postMessage({ cmd: 'read_txv_fft', args: JSON.stringify({ filePath: path }) });
  const m = typeof reply === 'string' ? JSON.parse(reply) : reply;
  read.push(performance.now() - r0);
  points = m.channels.reduce((n, c) => n + c.x.length, 0);

  const t0 = performance.now();
  drop(path);
  await until(drawn(path));
  await frame();
  await frame();
  open.push(performance.now() - t0);
}

// Cursor moves over the spectrum chart (the peak cursor: snapping over every visible channel).
const box = [...document.querySelectorAll('.chart-box')].find((b) => b.dataset.testid.includes('spectrum'));
const chart = box.korvaneChart;
const rect = box.getBoundingClientRect();
const target = box.querySelector('canvas');
const frameWork = async (move) => {
  const times = [];
  for (let i = 0; i < 60; i++) {
    await frame();
    if (move) {
      const x = rect.left + 100 + ((i * 37) % Math.max(1, rect.width - 200));
      target.dispatchEvent(new MouseEvent('mousemove', { clientX: x, clientY: rect.top + rect.height / 2, bubbles: true }));
    }
    // This callback runs after the page's own callbacks of the frame; the chart then renders.
    const start = await new Promise((r) => requestAnimationFrame((t) => r(t)));
    chart.getZr().flush();
    times.push(performance.now() - start);
  }
  return median(times);
};
const idle = await frameWork(false);
const move = await frameWork(true);
const tip = [...document.querySelectorAll('div[style*="z-index: 9000"]')].map((d) => d.textContent).join(' ');
if (!tip.includes('Hz')) throw new Error('the cursor moves showed no reading');

return {
  channels: document.querySelectorAll('.chart-box').length,
  points,
  openMs: median(open),
  readMs: median(read),
  cursorFrameMs: move,
  idleFrameMs: idle,
};
