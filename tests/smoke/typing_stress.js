// Run by korvane-probe in the real window, after page_kit.js, with FILE (a measurement) and
// ROUNDS in scope, while other windows do the same: ROUNDS times, the 1X field emptied and a
// value typed into it with real keys at xdotool's own pace, as the layout test types it. Per
// round: what was typed, what the field then holds, what the page stored (its value in Hz, the 1X
// marker of the spectrum chart), and the key presses that were the keyboard's auto-repeat.
const VALUES = ['1500', '987.5', '25', '3000', '120.25', '60', '2400', '1005', '90', '1800'];
await kit.resize(1280, 900);
kit.dialogs.answer('open', FILE);
await kit.press('Отвори файл');
const spectrum = () => kit.$$('.chart-box').find((b) => b.dataset.testid.includes('spectrum'))?.korvaneChart;
await kit.until(() => spectrum(), 'the spectrum chart');
await kit.press('Обороти и честотен анализ (1X)');
const field = await kit.until(() => kit.$('input[placeholder="RPM"]'), 'the 1X field');
let repeats = 0;
field.addEventListener('keydown', (e) => e.repeat && repeats++);
const marker = () =>
  spectrum()
    .getOption()
    .series[0].markLine.data.find((d) => d.name === '1X')?.xAxis ?? null;
const hzText = () => kit.$('.one-x-row')?.textContent.match(/= ([\d.]+) Hz/)?.[1] ?? null;
const rounds = [];
await kit.click(field);
for (let round = 0; round < ROUNDS; round++) {
  const typed = VALUES[round % VALUES.length];
  repeats = 0;
  // Emptied as a user would: all selected, then deleted; the page has no 1X then.
  await kit.key('ctrl+a');
  await kit.key('BackSpace');
  await kit.until(() => field.value === '' && marker() === null, `round ${round + 1}: the field emptied`);
  await kit.type(typed);
  // The page has stored what the field holds once its marker matches the field (the marker
  // follows the entry once typing pauses).
  await kit.until(
    () => field.value !== '' && marker() !== null && Math.abs(marker() - Number(field.value) / 60) < 1e-9,
    `round ${round + 1}: the 1X marker of the field's ${field.value}`,
  );
  rounds.push({ typed, field: field.value, hz: hzText(), marker: marker(), repeats });
}
return rounds;
