// In-page measurement of the long spectrum in the page benchmarks, the same in headless Chromium
// and in the real window: the body of an async function with `paths` (two copies of one plain
// spectrum CSV) and the helpers of page_frames.js in scope.
//   open: a dropped file (the page's drag-and-drop open path: the RUCD reader refuses it, the
//         spectrum reader reads it) until its chart is drawn; the reference is the read_fft_csv
//         call alone through the same bridge (reply parsed).
//   analysis: the 1X entered (its typing pause included) until the table of peaks shows; the
//         reference is analyze_frequency_spectrum alone on the same spectrum (arguments made).
//   report, image: from the click (the PDF report's button; the chart menu's "Запиши графиката")
//         to its file saved (the save dialog answered at once, next to the CSV files).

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

// The save dialog answered at once; the saves' replies marked as they come.
const handler = window.webkit.messageHandlers.korvane;
const post = handler.postMessage.bind(handler);
const saved = [];
handler.postMessage = async (message) => {
  if (message.cmd === 'plugin:dialog|save') return JSON.stringify(`${paths[0]}.saved`);
  const reply = await post(message);
  if (/^save_/.test(message.cmd)) saved.push(message.cmd);
  return reply;
};
const button = (name) => [...document.querySelectorAll('button')].find((b) => b.title === name || b.textContent.trim() === name);

const value = (reply) => (typeof reply === 'string' ? JSON.parse(reply) : reply);
const spectrum = value(await post({ cmd: 'read_fft_csv', args: JSON.stringify({ filePath: paths[0] }) })).data;
const a0 = performance.now();
await post({
  cmd: 'analyze_frequency_spectrum',
  args: JSON.stringify({ frequencyHz: spectrum.map((p) => p.frequency), amplitude: spectrum.map((p) => p.amplitude),
    referenceFrequencyHz: 1796.5 / 60, rotationStatus: 'entered' }),
});
const analyzeMs = performance.now() - a0;

button('Обороти и честотен анализ (1X)').click();
await until(() => button('Frequency analysis ▼'), 30000, 'the 1X row');
button('Frequency analysis ▼').click();
await until(() => document.querySelector('input[placeholder="RPM"]'), 30000, 'the 1X field');
const field = document.querySelector('input[placeholder="RPM"]');
const t1 = performance.now();
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, '1796,5');
field.dispatchEvent(new Event('input', { bubbles: true }));
await until(() => document.querySelector('.fa-table tbody tr'), 120000, 'the table of peaks');
const analysisMs = performance.now() - t1;

const t2 = performance.now();
document.querySelector('.fa-export').click();
await until(() => saved.includes('save_frequency_analysis_report'), 300000, 'the report saved');
const reportMs = performance.now() - t2;

const box = document.querySelector('[data-testid="chart-ch1"]');
const r = box.getBoundingClientRect();
const t3 = performance.now();
box.dispatchEvent(new MouseEvent('contextmenu', { clientX: r.left + r.width * 0.6, clientY: r.top + r.height * 0.5, bubbles: true, cancelable: true, button: 2 }));
await until(() => document.querySelector('.context-menu'), 30000, 'the chart menu');
[...document.querySelectorAll('.context-menu .menu-item')].find((b) => b.textContent.includes('Запиши графиката')).click();
await until(() => saved.includes('save_chart_image'), 300000, 'the image saved');
const imageMs = performance.now() - t3;

return { points, openMs: median(open), readMs: median(read), analysisMs, analyzeMs, reportMs, imageMs };
