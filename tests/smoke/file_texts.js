// Run by korvane-probe in the real window, after page_kit.js, with FILE (a measurement whose file
// name and channel names hold a right-to-left override without its closing mark) in scope: how
// the web view draws the text around those names, in the page and on a canvas. Returns the left
// edges of the characters of the measurement time after the file name, and whether a canvas ends
// the override at the marks around the name, the digits after it on the page's side (the web
// view's canvas takes isolate marks for neutral ones).
const out = {};
await kit.resize(1280, 775);
kit.dialogs.answer('open', FILE);
await kit.press('Отвори файл');
await kit.until(() => kit.chart('ci-1'), 'the chart of the measurement');
const lefts = (root, text) => {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const at = n.data.indexOf(text);
    if (at < 0) continue;
    return [...text].map((_, i) => {
      const r = document.createRange();
      r.setStart(n, at + i);
      r.setEnd(n, at + i + 1);
      return r.getBoundingClientRect().left;
    });
  }
  return null;
};
out.time = lefts(kit.$('.chart-source'), '31.01.2024 12:30:45');
out.rms = lefts(kit.$('.chart-rms-entry'), '9.941');
const pixels = (text) => {
  const canvas = document.createElement('canvas');
  canvas.width = 240;
  canvas.height = 40;
  const g = canvas.getContext('2d');
  g.font = '20px sans-serif';
  g.fillText(text, 10, 28);
  return g.getImageData(0, 0, 240, 40).data;
};
const same = (a, b) => a.every((v, i) => v === b[i]);
const shown = pixels('[ba 12]');
out.canvas = { isolated: same(pixels('[\u200e\u2068\u202eab\u202c\u2069\u200e 12]'), shown), open: same(pixels('[\u202eab 12]'), shown) };
out.yName = kit.chart('ci-1').getOption().yAxis[0].name;
await kit.snapshot('file-texts-turned');
return out;
