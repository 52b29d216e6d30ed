// Run by korvane-probe in the real window, after page_kit.js, with FILE (a measurement of four
// spectra and four waveforms) in scope, while every core is busy: the 1X typed with real keys at
// 30 ms a key, twice, then one key held, and check boxes clicked right after a move from a place
// whose tooltip covers them. What the field held after each key, what the page stored (the field, its value in
// Hz, the 1X marker of the spectrum chart once typing paused), and what each click changed.
const out = {};
await kit.resize(1280, 900);
kit.dialogs.answer('open', FILE);
await kit.press('Отвори файл');
const spectrum = () => kit.$$('.chart-box').find((b) => b.dataset.testid.includes('spectrum'))?.korvaneChart;
const waveforms = () => kit.$$('.chart-view').find((v) => v.querySelector('.chart-title').textContent === 'Waveform');
await kit.until(() => spectrum() && waveforms(), 'the charts');

// What the page holds after each key of the 1X field, and the marker it draws.
const field = await (async () => {
  await kit.press('Обороти и честотен анализ (1X)');
  return kit.until(() => kit.$('input[placeholder="RPM"]'), 'the 1X field');
})();
const values = [];
field.addEventListener('input', () => values.push(field.value));
const marker = () =>
  spectrum()
    .getOption()
    .series[0].markLine.data.find((d) => d.name === '1X')?.xAxis ?? null;
const hzText = () => kit.$('.one-x-row')?.textContent.match(/= ([\d.]+) Hz/)?.[1] ?? null;
const typed = async (text, rpm) => {
  values.length = 0;
  await kit.type(text, 30);
  await kit.until(() => marker() !== null && Math.abs(marker() - rpm / 60) < 1e-9, `the 1X marker of ${text}`);
  return { values: [...values], field: field.value, hz: hzText(), marker: marker() };
};
let repeats = 0;
field.addEventListener('keydown', (e) => e.repeat && repeats++);
await kit.click(field);
out.first = await typed('1500', 1500);
await kit.key('ctrl+a');
out.second = await typed('987.5', 987.5);
// A key whose release comes late, as it does when xdotool is held back on a loaded machine:
// held for 1.5 s, it types its character once (the X server repeats no key).
await kit.key('ctrl+a');
const released = kit.seen.keys;
await kit.input([
  ['keydown', '4'],
  ['wait', '1.5'],
  ['keyup', '4'],
]);
await kit.until(() => kit.seen.keys > released, 'the release of the held key');
await kit.frame();
out.held = { field: field.value, repeats };

// The check boxes of the waveforms, each clicked right after the pointer comes from the RMS list
// above them, whose tooltip shows over the check boxes.
const boxes = () => [...waveforms().querySelectorAll('.chart-channel input[type="checkbox"]')];
const waveChart = () => waveforms().querySelector('.chart-box').korvaneChart;
const visible = () =>
  waveChart()
    .getOption()
    .dataset.map((d) => d.source.x.length > 0);
const rms = waveforms().querySelector('.chart-rms');
out.clicks = [];
// The pointer rested at (x, y) until GTK shows the tooltip there. On a loaded machine GTK can ask
// for the tooltip before the web process has told it the text; as a user would, the pointer then
// leaves and comes back a pixel over.
const hover = async (x, y) => {
  const end = Date.now() + kit.GUARD_MS;
  for (let attempt = 0; ; ++attempt) {
    await kit.move(x + (attempt % 2), y);
    try {
      return await kit.until(() => kit.input({ tooltip: true }), 'the tooltip of the RMS list', 10000);
    } catch (e) {
      if (Date.now() > end) throw new Error(`${e.message}, the pointer back and forth for ${kit.GUARD_MS / 1000} s`);
      await kit.move(...kit.centre(field));
    }
  }
};
for (const i of [1, 2, 1]) {
  // Over the RMS list straight above the box: the tooltip shows below the pointer, centred on it.
  const list = rms.getBoundingClientRect();
  const [x] = kit.centre(boxes()[i]);
  out.tooltip = await hover(Math.min(list.right - 2, Math.max(list.left + 2, x)), list.top + list.height / 2);
  const before = boxes().map((b) => b.checked);
  await kit.click(boxes()[i]);
  await kit.until(
    () =>
      visible().join() ===
      boxes()
        .map((b) => b.checked)
        .join(),
    'the waveforms drawn as ticked',
  );
  out.clicks.push({ before, after: boxes().map((b) => b.checked), drawn: visible() });
}
out.geometry = { rms: rms.getBoundingClientRect().toJSON(), box: boxes()[1].getBoundingClientRect().toJSON() };
out.coveredByTooltip = (() => {
  const r = boxes()[1].getBoundingClientRect();
  const t = out.tooltip;
  return r.top < t.y + t.height && r.bottom > t.y && r.left < t.x + t.width && r.right > t.x;
})();
return out;
