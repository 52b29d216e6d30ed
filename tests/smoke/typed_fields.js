// Run by korvane-probe in the real window, after page_kit.js, with FILE (a spectrum with harmonic
// peaks of 25 Hz) and OUT (a folder for the chart images) in scope. Real keys at 100 ms a key:
// the 1X typed back to the value it had, with its analysis shown, then the harmonic count typed
// over. After each, the pointer is pressed beside the fields, so that what was typed is taken at
// once, and the page has ended what that started (the panel is not busy). What the chart marks,
// what the panel counts and, for the 1X, the chart image saved then (OUT/retyped-N.png; the same
// chart without the peak markers, OUT/unmarked.png).
const out = { retyped: [], counts: [] };
await kit.resize(1280, 775);
kit.dialogs.answer('open', FILE);
await kit.press('Отвори файл');
await kit.until(() => kit.$('.chart-box')?.korvaneChart, 'the charts');
await kit.analyse('1500');

const chart = () => kit.$('.chart-box').korvaneChart;
const field = kit.$('input[placeholder="RPM"]');
const countField = kit.$('input[aria-label="Хармоници"]');
const panel = kit.$('[data-testid="frequency-analysis-panel"]');
const series = () => chart().getOption().series[0];
const peakMarkers = () => (series().markPoint?.data ?? []).length;
const harmonicMarkers = () => (series().markLine?.data ?? []).filter((d) => /^\d+X$/.test(d.name)).length;
const significant = () => Number(/Значещи: (\d+)/.exec(kit.$('.fa-counts')?.textContent ?? '')?.[1] ?? NaN);

// The replies of the chart images saved, counted.
const handler = window.webkit.messageHandlers.korvane;
const post = handler.postMessage.bind(handler);
let saved = 0;
handler.postMessage = (message) => {
  const reply = post(message);
  if (message?.cmd === 'save_chart_image')
    reply.then(
      () => saved++,
      () => saved++,
    );
  return reply;
};
async function saveImage(name) {
  const before = saved;
  kit.dialogs.answer('save', `${OUT}/${name}.png`);
  await kit.contextMenu(kit.$('.chart-box'), ['Запиши графиката']);
  await kit.until(() => saved > before, `the chart image ${name} saved`);
}

// Keys as xdotool names them, 100 ms apart: done when the page has had every release.
async function keys(list) {
  const before = kit.seen.keys;
  await kit.input(
    list.flatMap((k, i) =>
      i > 0
        ? [
            ['wait', '0.1'],
            ['key', k],
          ]
        : [['key', k]],
    ),
  );
  const releases = list.reduce((n, k) => n + k.split('+').length, 0);
  await kit.until(() => kit.seen.keys >= before + releases, `the keys ${list.join(' ')}`);
}

// What was typed taken at once (the pointer pressed on the panel's heading), and all it started
// ended: no run waiting or in flight, its results drawn.
async function taken() {
  await kit.click(kit.$('.fa-rotation b'));
  await kit.frame();
  await kit.frame();
  await kit.until(() => panel.getAttribute('aria-busy') !== 'true', 'the analysis ended');
  await kit.frame();
  await kit.frame();
}

// The first typing too: on a busy machine it may pause long enough for a run on a part of it.
await taken();
out.before = { markers: peakMarkers(), significant: significant() };
for (const [i, list] of [
  ['End', 'BackSpace', '0'],
  ['ctrl+a', '1', '5', '0', '0'],
].entries()) {
  await kit.click(field);
  await keys(list);
  const typed = field.value;
  await taken();
  out.retyped.push({
    typed,
    markers: peakMarkers(),
    significant: significant(),
    rows: kit.$$('.fa-table tbody tr').length,
  });
  await saveImage(`retyped-${i + 1}`);
}
await kit.click(kit.$('.fa-show-peaks input'));
await kit.until(() => peakMarkers() === 0, 'the peak markers hidden');
await saveImage('unmarked');

// The harmonic count: with 10 in it, two Backspaces and 8; then all of it replaced by 25.
for (const list of [
  ['End', 'BackSpace', 'BackSpace', '8'],
  ['ctrl+a', 'Delete', '2', '5'],
]) {
  await kit.click(countField);
  await keys(list);
  const whileTyped = countField.value;
  await taken();
  out.counts.push({ whileTyped, after: countField.value, markers: harmonicMarkers() });
}
await kit.snapshot('typed-fields');
return out;
