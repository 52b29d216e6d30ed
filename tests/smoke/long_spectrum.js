// Run by korvane-probe in the real window, after page_kit.js, with FILE (a spectrum CSV of
// 2,000,000 lines) in scope: the file opened from the dialog and drawn, then the 1X typed with
// real keys and a decimal comma, and the frequency analysis opened on it. What was drawn and
// shown (the points the chart drew, the first and the last, and how the analysis's arguments went),
// and a snapshot of each look.
const out = {};
await kit.resize(1280, 775);
kit.dialogs.answer('open', FILE);
await kit.press('Отвори файл');
await kit.until(() => kit.chart('ch1'), 'the long spectrum');
const drawn = kit.chart('ch1').getOption().dataset[0].source.x;
out.points = drawn.length;
out.ends = [drawn[0], drawn.at(-1)];
out.colours = await kit.drawn('long-spectrum', kit.$('[data-testid="chart-ch1"]'));

// How the analysis's long arguments went to the shell: aside from the request, or in it.
const handler = window.webkit.messageHandlers.korvane;
const post = handler.postMessage.bind(handler);
handler.postMessage = (message) => {
  if (message.cmd === 'analyze_frequency_spectrum')
    out.analysisArgs ??= 'argsAside' in message ? 'aside' : 'in the request';
  return post(message);
};
await kit.press('Обороти и честотен анализ (1X)');
const field = await kit.until(() => kit.$('input[placeholder="RPM"]'), 'the 1X field');
await kit.click(field);
await kit.type('1796,5');
await kit.press('Frequency analysis ▼');
await kit.until(() => kit.$$('.fa-table tbody tr').length > 0, 'the table of peaks');
out.field = field.value;
out.hz = kit.$('.one-x-row').textContent.match(/= ([\d.]+) Hz/)?.[1] ?? null;
out.entered = kit.$('.fa-rotation-grid > span').textContent;
out.rows = kit.$$('.fa-table tbody tr').length;
await kit.snapshot('long-spectrum-analysed');
return out;
