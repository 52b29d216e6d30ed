// In-page measurement of the long spectrum in the page benchmarks, the same in headless Chromium
// and in the real window: the body of an async function with `paths` (two copies of one plain
// spectrum CSV) and the helpers of page_frames.js in scope.
//   open: a dropped file (the page's drag-and-drop open path: the RUCD reader refuses it, the
//         spectrum reader reads it) until its chart is drawn; the reference is the read_fft_csv
//         call alone through the same bridge (reply parsed).

await until(() => document.querySelector('.app'));
await new Promise((r) => setTimeout(r, 300));
const drop = (path) => window.__korvane.deliver(3, { event: 'drag-drop', id: 0, payload: { paths: [path], position: { x: 0, y: 0 } } });
const drawn = (path) => () =>
  document.querySelector('[data-testid="chart-ch1"]')?.korvaneChart && document.querySelector('.chart-source')?.title === path;

const open = [];
const read = [];
let points = 0;
for (let i = 0; i < 4; i++) {
  const path = paths[i % 2];
  const r0 = performance.now();
  const reply = await window.webkit.messageHandlers.korvane.postMessage({ cmd: 'read_fft_csv', args: JSON.stringify({ filePath: path }) });
  points = (typeof reply === 'string' ? JSON.parse(reply) : reply).data.length;
  read.push(performance.now() - r0);

  const t0 = performance.now();
  drop(path);
  await until(drawn(path), 120000, 'the long spectrum drawn');
  await frame();
  await frame();
  open.push(performance.now() - t0);
}
return { points, openMs: median(open), readMs: median(read) };
