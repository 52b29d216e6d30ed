// In-page measurement of the long spectrum in the page benchmarks, the same in headless Chromium
// and in the real window: the body of an async function with `paths` (two copies of one plain
// spectrum CSV) and the helpers of page_frames.js in scope. The references (the back end's own
// read and analysis, whole process and request to reply) are timed by page_bench.mjs.
//   open: a dropped file (the page's drag-and-drop open path: the RUCD reader refuses it, the
//         spectrum reader reads it) until its chart is drawn, the median of four;
//   analysis: the 1X entered (its typing pause included) until the table of peaks shows; the
//         page's own arguments of analyze_frequency_spectrum come back as `analysisArgs`;
//   markers: from the table shown until the chart has drawn the identified-peak markers;
//   report, image: from the click (the PDF report's button; the chart menu's "Запиши графиката")
//         to its file saved (the save dialog answered at once, next to the CSV files).

await until(() => document.querySelector('.app'));
await new Promise((r) => setTimeout(r, 300));
const drop = (path) => window.__korvane.deliver(3, { event: 'drag-drop', id: 0, payload: { paths: [path], position: { x: 0, y: 0 } } });
const box = () => document.querySelector('[data-testid="chart-ch1"]');
const drawn = (path) => () => box()?.korvaneChart && document.querySelector('.chart-source')?.title === path;

const open = [];
for (let i = 0; i < 4; i++) {
  const path = paths[i % 2];
  const t0 = performance.now();
  drop(path);
  await until(drawn(path), 120000, 'the long spectrum drawn');
  await frame();
  await frame();
  open.push(performance.now() - t0);
}

// The page's own analysis arguments kept; the save dialog answered at once; the saves' replies
// marked as they come.
const handler = window.webkit.messageHandlers.korvane;
const post = handler.postMessage.bind(handler);
const saved = [];
let analysisArgs = null;
// Long arguments that the shell takes aside (the real window) are kept as their bytes and read at the end.
const asideSend = window.__korvaneArgsAside;
const asideBytes = new Map();
if (asideSend) window.__korvaneArgsAside = (token, bytes) => (asideBytes.set(token, bytes), asideSend(token, bytes));
handler.postMessage = async (message) => {
  if (message.cmd === 'plugin:dialog|save') return JSON.stringify(`${paths[0]}.saved`);
  if (message.cmd === 'analyze_frequency_spectrum' && analysisArgs === null) analysisArgs = message.args ?? asideBytes.get(message.argsAside);
  const reply = await post(message);
  if (/^save_/.test(message.cmd)) saved.push(message.cmd);
  return reply;
};
const button = (name) => [...document.querySelectorAll('button')].find((b) => b.title === name || b.textContent.trim() === name);

button('Обороти и честотен анализ (1X)').click();
await until(() => button('Frequency analysis ▼'), 30000, 'the 1X row');
button('Frequency analysis ▼').click();
await until(() => document.querySelector('input[placeholder="RPM"]'), 30000, 'the 1X field');
await until(() => box()?.korvaneChart, 120000, 'the analysis chart');
await frame();
await frame();
const field = document.querySelector('input[placeholder="RPM"]');
const t1 = performance.now();
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, '1796,5');
field.dispatchEvent(new Event('input', { bubbles: true }));
await until(() => document.querySelector('.fa-table tbody tr'), 120000, 'the table of peaks');
const t2 = performance.now();
const analysisMs = t2 - t1;
// The markers are in the chart's model once it has been given them; two frames later they are drawn.
const markers = () => (box()?.korvaneChart?.getModel().getSeriesByIndex(0)?.get(['markPoint', 'data']) ?? []).length > 0;
await until(markers, 120000, 'the peak markers');
await frame();
await frame();
const markersMs = performance.now() - t2;

const t3 = performance.now();
document.querySelector('.fa-export').click();
await until(() => saved.includes('save_frequency_analysis_report'), 300000, 'the report saved');
const reportMs = performance.now() - t3;

// The menu opens over the plot area: 45 px below the box's top to 78 px above its bottom.
const r = box().getBoundingClientRect();
const t4 = performance.now();
box().dispatchEvent(new MouseEvent('contextmenu', { clientX: r.left + r.width * 0.6, clientY: r.top + 45 + Math.max(1, (r.height - 45 - 78) / 2), bubbles: true, cancelable: true, button: 2 }));
await until(() => document.querySelector('.context-menu'), 30000, 'the chart menu');
[...document.querySelectorAll('.context-menu .menu-item')].find((b) => b.textContent.includes('Запиши графиката')).click();
await until(() => saved.includes('save_chart_image'), 300000, 'the image saved');
const imageMs = performance.now() - t4;

if (analysisArgs instanceof Uint8Array) analysisArgs = new TextDecoder().decode(analysisArgs);
return { openMs: median(open), analysisMs, markersMs, reportMs, imageMs, analysisArgs };
