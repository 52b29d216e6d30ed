// One round of the soak, run by korvane-probe again and again in the real window (see
// smoke.test.mjs), after page_kit.js and with FILES, COMPARE_DIR, COMPARE_COUNT and OUT in scope,
// and ROUND (1, 2, …) as its argument. Every mode as a user goes through it, with real input and
// the real native file dialogs: files opened through them, several at once into the comparison;
// a chart image copied and saved, the PDF report and the statistics CSV exported; the theme and
// the language switched; statistics and ASA jobs started, cancelled and finished; and a native
// dialog kept open while progress messages and replies arrive; it ends with the recorder's 3D
// waterfall in view. Returns what each step showed.
kit.dialogs.real(); // the kit's queue off: real dialogs
const out = { round: ROUND };
const text = () => document.body.textContent;

// Waits until `test` holds; `ms` is a hang guard only, which names the round and the condition.
async function untilAsync(test, what, ms = kit.GUARD_MS) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end)
      throw new Error(`round ${ROUND}: timed out waiting for ${what} (hang guard of ${ms / 1000} s)`);
    await kit.sleep(100);
  }
}
// Input to a native dialog, which the page does not see: sent as it is, and the dialog's own state
// tells when it took effect.
const nativeInput = (...actions) => kit.input(actions);
// The file dialog that `what` opened; when it does not show, the screen goes to SNAPSHOTS.
const fileDialog = (what) =>
  untilAsync(() => kit.input({ fileDialog: true }), `the file dialog of ${what}`).catch(async (e) => {
    await kit.screen(`soak-round-${ROUND}-no-dialog`);
    throw new Error(`${e.message}; dialogs the kit's queue took: ${JSON.stringify(kit.dialogs.calls)}`);
  });
const dialogGone = () => untilAsync(async () => !(await kit.input({ fileDialog: true })), 'the file dialog to close');

// Answers the native file dialog that `open` brings up with `path` (a folder ending in "/":
// everything in it, chosen with ctrl+A as a user would), pressing its Open or Save button.
async function throughDialog(open, path) {
  const opening = open();
  const dialog = await fileDialog(path);
  await kit.input({ fileDialogSelect: path });
  if (path.endsWith('/')) {
    await nativeInput(['move', dialog.x + dialog.width / 2, dialog.y + dialog.height / 2], ['key', 'ctrl+a']);
  }
  await nativeInput(['move', ...dialog.accept], ['click', '1']);
  await dialogGone();
  await opening;
}
const fileWritten = (path) =>
  untilAsync(async () => (await kit.input({ fileSize: path })) > 0, `${path} to be written`);
const openFile = (path) => throughDialog(() => kit.press('Отвори файл'), path);
// Chooses the item of the menu of `button` whose text holds `item` (the current one has a ✓)
// until `done` holds: a click that a busy machine loses is made again, every 5 s, until the hang
// guard.
async function choose(button, item, done) {
  const end = Date.now() + kit.GUARD_MS;
  for (;;) {
    if (!kit.$$('[role="menuitemradio"]').length) await kit.press(button);
    await kit.click(
      await kit.until(() => kit.$$('[role="menuitemradio"]').find((e) => e.textContent.includes(item)), item),
    );
    try {
      return await kit.until(done, `${item} chosen`, 5000);
    } catch (e) {
      if (Date.now() > end) throw new Error(`round ${ROUND}: ${e.message}, after clicks for ${kit.GUARD_MS / 1000} s`);
    }
  }
}

if (innerWidth !== 1280) await kit.resize(1280, 900);

// Viewer: the chart image to the clipboard and to a file.
await openFile(FILES.pump);
await kit.until(() => kit.chart('ch1-spectrum-data1') && kit.chart('ch1-time-data1'), 'the viewer charts');
const spectrum = () => kit.$('[data-testid="chart-ch1-spectrum-data1"]');
await kit.contextMenu(spectrum(), ['Копирай графиката']);
out.clipboard =
  (await untilAsync(async () => (await kit.input({ clipboard: true })).png, 'the image on the clipboard')) > 1000;
const png = `${OUT}/chart-${ROUND}.png`;
await throughDialog(() => kit.contextMenu(spectrum(), ['Запиши графиката']), png);
await fileWritten(png);

// Frequency analysis and its PDF report.
await openFile(FILES.fan);
await kit.until(() => kit.$('.chart-source')?.textContent.startsWith('Fan-02_A'), 'the second measurement');
await kit.analyse('1500');
const pdf = `${OUT}/report-${ROUND}.pdf`;
// Clicked until its save dialog shows: the analysis may run again just after the click was aimed
// (the 1X settling after a reload, say), and the button, disabled while it runs, drops the click.
// A click while the export is under way does nothing, so none opens a second dialog.
const exportClicks = () =>
  untilAsync(async () => {
    if (await kit.input({ fileDialog: true })) return true;
    if (!kit.$('.fa-export').disabled) await kit.click(kit.$('.fa-export'));
    return untilAsync(() => kit.input({ fileDialog: true }), 'the save dialog of the report', 10000).catch(() => false);
  }, 'the save dialog of the report after clicks');
await throughDialog(exportClicks, pdf);
await fileWritten(pdf);
out.frequency = kit.$$('.fa-table tbody tr').length;

// Comparison: a folder's files at once, two spectra ticked, 2D and 3D, then the list cleared.
await kit.press('Сравнение');
await throughDialog(() => kit.press('Добави файл/ове'), `${COMPARE_DIR}/`);
await kit.until(() => kit.$$('.comparison-file-node').length === COMPARE_COUNT, 'the comparison files');
// Two spectra ticked (a later round may find them ticked still: the page keeps the selection).
const compare = () => kit.$('[data-testid="comparison-chart"]')?.korvaneChart;
await untilAsync(async () => {
  for (const box of kit.$$('.comparison-spectrum-row input').slice(0, 2)) if (!box.checked) await kit.click(box);
  return compare()?.getOption().series.length === 2;
}, 'the compared spectra');
await kit.press('3D Waterfall');
await kit.until(
  () => kit.$('[data-testid="comparison-waterfall"]')?.korvaneChart?.getOption()?.series?.length === 2,
  'the comparison waterfall',
);
out.compare = kit.$$('.comparison-file-node').length;
await kit.press('2D Spectrum');
await kit.press('Изчисти списъка');
await kit.until(() => kit.$$('.comparison-file-node').length === 0, 'the cleared comparison');
await kit.press('Сравнение');

// RUCD and its resonance.
await openFile(FILES.rucd);
await kit.until(() => kit.$('[data-testid="rucd-chart-bode"]')?.korvaneChart, 'the Bode chart');
await kit.press('Анализ на резонанс');
await kit.press('Изчисли');
await kit.until(() => kit.$('[data-testid="rucd-chart-circle-fit"]')?.korvaneChart, 'the circle fit');
out.rucd = kit.$('[data-testid="rucd-fit-result"]').innerText.split('\n')[0];

// Recorder, dark: statistics (cancelled, where the click comes in time) and finished, with their
// CSV; the 3D waterfall; ASA likewise; statistics and ASA jobs on a long recording cancelled;
// then ASA finishing while a native dialog is open and other replies come in.
await choose('Тема', 'Тъмна', () => document.documentElement.dataset.theme === 'dark');
await kit.press('Recorder');
await throughDialog(() => kit.press('Отвори WAV запис'), FILES.recording);
await kit.until(
  () => kit.$('[data-testid="recorder-spectrum-title"]') && text().includes('RPM 1500 – 1500'),
  'the recording',
);
await kit.press('Table');
const statistics = () => /Блокове: \d+ · Ускорение/.test(text());
const cancelStatistics = kit.button('Прекрати');
if (cancelStatistics) await kit.clickUnlessGone(cancelStatistics);
const again = () => kit.$$('.recorder-stat-message button').find((b) => b.textContent.trim() === 'Изчисли');
if (!statistics()) await kit.until(() => statistics() || again(), 'the statistics or their cancelling');
out.statisticsCancelled = !statistics();
if (!statistics()) await kit.click(again());
await kit.until(statistics, 'the statistics');
const csv = `${OUT}/statistics-${ROUND}.csv`;
await throughDialog(() => kit.press('Експорт CSV'), csv);
await fileWritten(csv);
await kit.press('Spectrum');
await kit.press('3D Waterfall');
await kit.until(
  () => /3D Waterfall · Channel 1 · (\d+)\/\1 блока/.test(text()),
  'the recorder waterfall',
  2 * kit.GUARD_MS,
);
await kit.press('3D Waterfall');
await kit.press('ASA');
await kit.press('Analyze ASA');
const cancelAsa = kit.button('Cancel');
if (cancelAsa) await kit.clickUnlessGone(cancelAsa);
await kit.until(
  () => text().includes('ASA analysis cancelled.') || text().includes('ASA analysis complete'),
  'the cancelled ASA run',
);
out.asaCancelled = text().includes('ASA analysis cancelled.');

// Long jobs on a long recording, each cancelled once its progress shows.
const invoke = window.__korvane.invoke;
const deliver = window.__korvane.deliver;
const received = {};
window.__korvane.deliver = (id, m) => (id > 900 ? ((received[id] ??= []).push(m), true) : deliver(id, m));
const settle = (p) =>
  p.then(
    (value) => ({ ok: true, value }),
    (error) => ({ ok: false, error }),
  );
const channel = (n) => `__CHANNEL__:${900 + n}`;
const job = { filePath: FILES.long, blockFrames: 16384, stepFrames: 256 };
const statisticsJob = settle(
  invoke('recorder_read_avd_statistics', { ...job, jobId: `s${ROUND}`, integrationFloor: 2, progress: channel(1) }),
);
await kit.until(() => received[901], 'the statistics progress');
await invoke('recorder_cancel_statistics', { jobId: `s${ROUND}` });
const asaJob = settle(
  invoke('recorder_read_asa_presentation', {
    ...job,
    target: 'A',
    bandLowHz: 2,
    bandHighHz: 500,
    integrationFloorHz: 2,
    jobId: `a${ROUND}`,
    progress: channel(2),
  }),
);
await kit.until(() => received[902], 'the ASA progress');
await invoke('recorder_cancel_asa', { jobId: `a${ROUND}` });
out.cancelled = [(await statisticsJob).error, (await asaJob).error];

await kit.press('Analyze ASA');
const opening = kit.press('Отвори WAV запис');
const dialog = await fileDialog('"Отвори WAV запис" during ASA');
const late = invoke('probe_hold', { key: `round-${ROUND}`, count: 50000 });
const paced = invoke('probe_progress', { progress: channel(3), count: 10, pauseMs: 30 });
await invoke('probe_release', { key: `round-${ROUND}` });
const [lateReply, pacedReply] = await Promise.all([late, paced]);
await kit.until(
  () => text().includes('ASA analysis complete · 100%'),
  'the ASA run with the dialog open',
  2 * kit.GUARD_MS,
);
out.whileDialogOpen = {
  dialog: !!(await kit.input({ fileDialog: true })),
  late: lateReply.length,
  paced: [pacedReply.sent, received[903].map((m) => m.i).join(',')],
  asa: kit.$$('.asa-results-table-scroll tbody td:first-child').length > 0,
};
window.__korvane.deliver = deliver;
await nativeInput(['move', dialog.x + dialog.width / 2, dialog.y + dialog.height / 2], ['key', 'Escape']);
await dialogGone();
await opening;

// English and back, the light theme, and back to the viewer.
await kit.press('Recorder');
await choose('Език на интерфейса', 'English', () => kit.button('Open file'));
await choose('Interface language', 'Български', () => kit.button('Отвори файл'));
await choose('Тема', 'Светла', () => document.documentElement.dataset.theme === 'light');
out.theme = document.documentElement.dataset.theme;

// The round ends with a 3D chart in view, as the window then rests.
await kit.press('Recorder');
await kit.until(() => text().includes('RPM 1500 – 1500'), 'the recording again');
await kit.press('3D Waterfall');
await kit.until(
  () => /3D Waterfall · Channel 1 · (\d+)\/\1 блока/.test(text()),
  'the recorder waterfall again',
  2 * kit.GUARD_MS,
);
return out;
