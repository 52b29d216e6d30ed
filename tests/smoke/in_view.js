// Run by korvane-probe in the real window, after page_kit.js, with FILES and SIZE ([width,
// height]) in scope: what an engineer meets at that window size. The keys of the modal dialogs
// (focus moves in, Tab and Shift+Tab stay inside, Enter in a field applies, Escape cancels,
// focus goes back to the opener); the recording's constant RPM drawn flat; the ASA results in
// view and under the pointer as soon as a run completes; nothing under the recorder's status bar.
const [W, H] = SIZE;
const out = {};
const rect = (e) => e.getBoundingClientRect();
const inside = (box) => box.contains(document.activeElement);

// Tab from the first stop once round the dialog and one further, then Shift+Tab once: where the
// focus was after each key (true when inside the dialog).
async function tabRound(box) {
  const shown = (e) => e.getClientRects().length > 0 && !e.disabled && !(e.closest('details:not([open])') && e.tagName !== 'SUMMARY');
  const stops = [...box.querySelectorAll('button, input, select, summary')].filter(shown);
  const seen = [];
  const name = (e) => `${e.tagName}:${e.getAttribute('aria-label') ?? e.textContent.trim().slice(0, 12)}`;
  const trail = [name(document.activeElement)];
  for (let i = 0; i <= stops.length; i++) {
    await kit.key('Tab');
    seen.push(inside(box));
    trail.push(name(document.activeElement));
  }
  const wrapped = document.activeElement === stops[1 % stops.length];
  stops[0].focus();
  await kit.key('shift+Tab');
  return { stops: stops.length, allInside: seen.every(Boolean), wrapped, backToLast: document.activeElement === stops.at(-1), trail: trail.concat(name(document.activeElement), stops.map(name).join('|')) };
}

// A field of `box` by its label, its text replaced by `text` as a user types it.
async function retype(field, text) {
  await kit.click(field);
  await kit.key('ctrl+a');
  await kit.type(text);
}

await kit.resize(W, H);

// The peak-analysis settings of the frequency analysis (opened by the ⚙ of the 1X row).
kit.dialogs.answer('open', FILES.fan);
await kit.press('Отвори файл');
await kit.until(() => kit.chart('ch1-spectrum-data1'), 'the viewer charts');
await kit.press('Обороти и честотен анализ (1X)');
const gear = await kit.until(() => kit.button('Настройки за анализ на пиковете'), 'the settings button of the 1X row');
const openPeakDialog = async () => {
  await kit.click(gear);
  return kit.until(() => kit.$('.fa-dialog'), 'the peak-analysis dialog');
};
let box = await openPeakDialog();
const peak = { focusIn: inside(box), tab: await tabRound(box) };
const threshold = () => kit.$('.fa-dialog input[aria-label="Минимална амплитуда на пик"]');
const before = threshold().value;
await retype(threshold(), '7.5');
await kit.key('Return');
await kit.until(() => !kit.$('.fa-dialog'), 'the dialog closed by Enter');
peak.enterApplied = { focusBack: document.activeElement === gear };
box = await openPeakDialog();
peak.enterApplied.value = threshold().value;
await retype(threshold(), '9');
await kit.key('Escape');
await kit.until(() => !kit.$('.fa-dialog'), 'the dialog closed by Escape');
peak.escape = { focusBack: document.activeElement === gear };
box = await openPeakDialog();
peak.escape.value = threshold().value;
await retype(threshold(), before);
await kit.key('Return');
await kit.until(() => !kit.$('.fa-dialog'), 'the dialog closed by Enter');
out.peakDialog = peak;

// The recorder: its settings dialog, the RPM of the recording, the ASA results.
await kit.press('Recorder');
kit.dialogs.answer('open', FILES.recording);
await kit.press('Отвори WAV запис');
await kit.until(() => kit.$('[data-testid="recorder-spectrum-title"]') && document.body.textContent.includes('RPM 1500 – 1500'), 'the recording');
const settingsButton = kit.button('Настройки');
await kit.click(settingsButton);
box = await kit.until(() => kit.$('.recorder-dialog'), 'the recorder settings dialog');
const rec = { focusIn: inside(box), tab: await tabRound(box) };
await kit.key('Escape');
await kit.until(() => !kit.$('.recorder-dialog'), 'the settings closed by Escape');
rec.escapeFocusBack = document.activeElement === settingsButton;
await kit.click(settingsButton);
box = await kit.until(() => kit.$('.recorder-dialog'), 'the recorder settings dialog');
await retype(kit.$('.recorder-dialog input[type="number"]:last-of-type') ?? box.querySelector('input'), '0');
await kit.key('Return');
await kit.until(() => !kit.$('.recorder-dialog'), 'the settings closed by Enter');
rec.enterFocusBack = document.activeElement === settingsButton;
out.recorderDialog = rec;

// The RPM axis of the overview: a constant tachometer keeps at least the least span, and its
// points lie on one pixel row.
const overview = kit.$('[data-testid="recorder-overview-chart"]').korvaneChart;
await kit.until(() => overview.getOption().series.some((s) => s.name === 'RPM' && s.data.length > 0), 'the RPM series');
const rpmSeries = overview.getOption().series.findIndex((s) => s.name === 'RPM');
const values = overview.getOption().series[rpmSeries].data.map((p) => p[1]).filter(Number.isFinite);
const [lo, hi] = overview.getModel().getComponent('yAxis', 1).axis.scale.getExtent();
const ys = values.map((v) => overview.convertToPixel({ yAxisIndex: 1 }, v));
const centre = (Math.min(...values) + Math.max(...values)) / 2;
out.rpm = { span: hi - lo, least: 2 * Math.max(0.005 * Math.abs(centre), 1), pixelRows: Math.max(...ys) - Math.min(...ys) };

// Every point along the status bar shows the status bar itself.
const bar = kit.$('[data-testid="recorder-statusbar"]');
const underBar = () => {
  const r = rect(bar);
  const covered = [];
  for (let x = r.left + 2; x < r.right - 2; x += 16)
    for (const y of [r.top + 1, r.top + r.height / 2, r.bottom - 1]) {
      const e = document.elementFromPoint(x, y);
      if (e && !bar.contains(e)) covered.push(`${Math.round(x)},${Math.round(y)} ${e.className}`);
    }
  return covered;
};
out.underBar = { spectrum: underBar() };

await kit.press('ASA');
await kit.press('Analyze ASA');
await kit.until(() => document.body.textContent.includes('ASA analysis complete · 100%'), 'the ASA run', 2 * kit.GUARD_MS);
await kit.frame();
await kit.frame();
const summary = kit.$('.asa-channel-summary');
const rows = kit.$$('.asa-results-table-scroll tbody tr').slice(0, 3);
const main = kit.$('.recorder-main');
const visibleTop = Math.max(0, rect(main).top);
const visibleBottom = Math.min(innerHeight, rect(main).bottom, rect(bar).top);
const inView = (e) => rect(e).top >= visibleTop - 0.5 && rect(e).bottom <= visibleBottom + 0.5 && rect(e).height > 0;
// Reachable: the row's group button is what the pointer meets at its centre.
const reachable = (row) => {
  const b = row.querySelector('button');
  const [x, y] = kit.centre(b);
  return b.contains(document.elementFromPoint(x, y));
};
out.asa = { summary: inView(summary), rows: rows.length, inView: rows.filter(inView).length, reachable: rows.filter(reachable).length };
// Where they were, for the failure's message.
out.asaDebug = { rows: rows.map((r) => [rect(r).top, rect(r).bottom]), visibleTop, visibleBottom, main: [main.scrollTop, main.scrollHeight, main.clientHeight], table: (() => { const t = kit.$('.asa-results-table-scroll'); return [rect(t).top, rect(t).bottom, t.scrollTop]; })() };
out.underBar.asa = underBar();
await kit.snapshot(`in-view-${W}x${H}-asa`);
return out;
