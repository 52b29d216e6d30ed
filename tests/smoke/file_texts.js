// Run by korvane-probe in the real window, after page_kit.js and tests/e2e/lib/text_order.js,
// with FILE (a measurement whose file name and channel names hold a right-to-left override
// without its closing mark) in scope: how the web view draws the text around those names, in the
// page and on a canvas (which takes isolate marks for neutral ones). Returns the left edges of
// the characters of the measurement time after the file name and of the RMS value after the
// channel name, what a canvas makes of the page's marks, and the y axis name.
const out = {};
await kit.resize(1280, 775);
kit.dialogs.answer('open', FILE);
await kit.press('Отвори файл');
await kit.until(() => kit.chart('ci-1'), 'the chart of the measurement');
out.time = textLefts(kit.$('.chart-source'), '31.01.2024 12:30:45');
out.rms = textLefts(kit.$('.chart-rms-entry'), '9.941');
out.canvas = canvasKeepsOrder();
out.yName = kit.chart('ci-1').getOption().yAxis[0].name;
await kit.snapshot('file-texts-turned');
return out;
