// In-page measurement of typing in the real window (korvane-probe; real key events through
// xdotool): the body of an async function with `paths` and the helpers of page_frames.js in
// scope. In a window of 1280 × 900 the measurement of paths[0] is dropped on the page, the
// running-speed row shown, and "1500" typed into the 1X field RUNS times at MS_PER_KEY ms a key.
//   keyToShownMs: from a key's event (its time stamp, taken where the window got it) to the end
//     of the first frame that shows the new text in the field;
//   keyToHandledMs: from the key's event to the end of the page's own handling of the edit (its
//     components rendered and committed), the part of the above that is the page's;
//   longestTaskMs: the longest stretch in which the page's script thread ran nothing else,
//     from the first key until the spectrum chart shows the 1X marker of the typed speed;
//   markersMs: from the last key until then.
// The reference is the first figure for a plain text field outside the page's components.
const RUNS = 5;
const MS_PER_KEY = 60;
const TEXT = '1500';
const input = (actions) => window.webkit.messageHandlers.korvaneProbeInput.postMessage(actions);
const after_frame = () => new Promise((r) => requestAnimationFrame(() => {
  const c = new MessageChannel();
  c.port1.onmessage = () => r(performance.now());
  c.port2.postMessage(0);
}));

await until(() => document.querySelector('.app'));
await input({ resize: [1280, 900] });
await until(() => innerWidth === 1280 && innerHeight === 900);
window.__korvane.deliver(3, { event: 'drag-drop', id: 0, payload: { paths: [paths[0]], position: { x: 0, y: 0 } } });
await until(() => document.querySelectorAll('.chart-box').length > 0 && [...document.querySelectorAll('.chart-box')].every((b) => b.korvaneChart));
document.querySelector('.rotation-toggle').click();
await until(() => document.querySelector('input[placeholder="RPM"]'));
const field = document.querySelector('input[placeholder="RPM"]');
const spectrum = [...document.querySelectorAll('.chart-box')].find((b) => b.dataset.testid.includes('spectrum')).korvaneChart;
const marker = () => spectrum.getOption().series[0].markLine?.data?.find((d) => d.name === '1X')?.xAxis;
field.focus();
for (let i = 0; i < 4; i++) await after_frame();

// Gaps of the script thread: a timer chain that notes how long each of its turns waited.
let longest = 0;
let beating = false;
let last = 0;
const beat = () => {
  const now = performance.now();
  longest = Math.max(longest, now - last);
  last = now;
  if (beating) setTimeout(beat, 0);
};

const shown = [];
const handled = [];
const downs = [];
const watch = (el) => {
  el.addEventListener('keydown', (e) => downs.push(e.timeStamp));
  el.addEventListener('input', () => {
    const down = downs.at(-1);
    after_frame().then((t) => shown.push(t - down));
  });
};
// After the page's own listener (on its root) and the render it runs.
addEventListener('input', (e) => {
  if (e.target === field) handled.push(performance.now() - downs.at(-1));
});
watch(field);

const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
const perKey = [];
const handledKeys = [];
const longestTasks = [];
const markers = [];
for (let run = 0; run < RUNS; run++) {
  setValue.call(field, '');
  field.dispatchEvent(new Event('input', { bubbles: true }));
  await until(() => marker() === undefined && field.value === '');
  for (let i = 0; i < 4; i++) await after_frame();
  shown.length = 0;
  handled.length = 0;
  downs.length = 0;
  longest = 0;
  beating = true;
  last = performance.now();
  setTimeout(beat, 0);
  await input([['type', TEXT, MS_PER_KEY]]);
  await until(() => field.value === TEXT && downs.length === TEXT.length);
  const lastKey = downs.at(-1);
  await until(() => marker() === 25);
  markers.push(performance.now() - lastKey);
  beating = false;
  await until(() => shown.length === TEXT.length);
  longestTasks.push(longest);
  perKey.push(...shown);
  handledKeys.push(...handled);
}
// The reference: the same typing into a plain field.
const plain = document.body.appendChild(document.createElement('input'));
watch(plain);
plain.focus();
const plainKeys = [];
for (let run = 0; run < RUNS; run++) {
  plain.value = '';
  for (let i = 0; i < 4; i++) await after_frame();
  shown.length = 0;
  downs.length = 0;
  await input([['type', TEXT, MS_PER_KEY]]);
  await until(() => shown.length === TEXT.length);
  plainKeys.push(...shown);
}
plain.remove();
return {
  plainKeyToShownMedianMs: median(plainKeys),
  keys: perKey.length,
  msPerKey: MS_PER_KEY,
  keyToShownMedianMs: median(perKey),
  keyToShownMaxMs: Math.max(...perKey),
  keyToHandledMedianMs: median(handledKeys),
  keyToHandledMaxMs: Math.max(...handledKeys),
  longestTaskMedianMs: median(longestTasks),
  longestTaskMaxMs: Math.max(...longestTasks),
  markersMedianMs: median(markers),
};
