// Run by korvane-probe in the real window, after page_kit.js and mode_steps.js, with FILES (the fixture paths),
// SIZE ([width, height]), THEME ("light" or "dark") and LANGUAGE ("bg" or "en") in scope: every
// mode of the page at that window size, and per mode what a user would see go wrong: whether the
// document scrolls, the plot areas lower than their least height, axis and chart labels
// whose boxes overlap, charts cut off by a box around them, menus and tooltips outside the window,
// results tables with fewer than three rows in view. Snapshots go to
// SNAPSHOTS/layout-W×H-THEME-LANGUAGE-MODE.png.
const [W, H] = SIZE;
const L = (bg, en) => (LANGUAGE === 'bg' ? bg : en);
const text = () => document.body.textContent;
const out = { modes: {} };

// The text elements a chart has drawn (its own display list), as boxes in chart pixels.
function labelBoxes(chart) {
  const boxes = [];
  for (const el of chart.getZr().storage.getDisplayList(true)) {
    const t = el.style?.text;
    if (typeof t !== 'string' || t.trim() === '') continue;
    let hidden = false;
    for (let p = el; p; p = p.parent) if (p.ignore || p.invisible) hidden = true;
    if (hidden) continue;
    const r = el.getBoundingRect().clone();
    const m = el.getComputedTransform?.();
    if (m) r.applyTransform(m);
    boxes.push({ t, x: r.x, y: r.y, w: r.width, h: r.height });
  }
  return boxes;
}
const overlap = (a, b) =>
  a.x < b.x + b.w - 0.5 && b.x < a.x + a.w - 0.5 && a.y < b.y + b.h - 0.5 && b.y < a.y + a.h - 0.5;
const inWindow = (r) => r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
const rect = (e) => e.getBoundingClientRect();
const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';

// Whether a box that clips its content (up to the nearest one that scrolls) cuts the element off.
function cutOff(el) {
  const r = rect(el);
  for (let p = el.parentElement; p; p = p.parentElement) {
    const o = getComputedStyle(p).overflowY;
    if (o === 'auto' || o === 'scroll') return false;
    if (o !== 'visible' && (r.bottom > rect(p).bottom + 0.5 || r.top < rect(p).top - 0.5)) return true;
  }
  return false;
}

function measure(name) {
  const doc = document.scrollingElement;
  const region = kit.$('[data-testid="workspace-region"]');
  const m = {
    document: [doc.scrollHeight, doc.scrollWidth],
    region: [region.scrollHeight, region.clientHeight],
    plots: [],
    overlaps: [],
    outside: [],
    sizes: [],
    clipped: [],
  };
  for (const el of kit.$$('*')) {
    const chart = el.korvaneChart;
    if (!chart || chart.isDisposed() || !shown(el)) continue;
    const id = el.dataset.testid ?? el.className;
    m.sizes.push([id, chart.getWidth() === el.clientWidth && chart.getHeight() === el.clientHeight]);
    if (cutOff(el)) m.clipped.push(id);
    for (let i = 0; ; i++) {
      const grid = chart.getModel().getComponent('grid', i);
      if (!grid) break;
      const r = grid.coordinateSystem?.getRect();
      // Plot areas of hidden channels lie outside the chart.
      if (r && r.y < chart.getHeight()) m.plots.push([id, Math.round(r.height)]);
    }
    const boxes = labelBoxes(chart);
    for (let i = 0; i < boxes.length; i++)
      for (let j = i + 1; j < boxes.length; j++)
        if (overlap(boxes[i], boxes[j])) m.overlaps.push(`${id}: "${boxes[i].t}" / "${boxes[j].t}"`);
  }
  for (const e of kit.$$('.context-menu, .dropdown-menu, .korvane-tooltip')) {
    const r = rect(e);
    if (shown(e) && r.width * r.height > 0 && !inWindow(r))
      m.outside.push(
        `${e.className} ${[r.left, r.top, r.right, r.bottom].map(Math.round)} ${e.style.cssText.slice(0, 200)}`,
      );
  }
  out.modes[name] = m;
  return m;
}
const snap = (name) => kit.snapshot(`layout-${W}x${H}-${THEME}-${LANGUAGE}-${name}`);
const visit = async (name) => {
  // Charts that apply their options lazily have them on the next frame.
  await kit.frame();
  await kit.frame();
  const m = measure(name);
  await snap(name);
  return m;
};
// The part of a table's scrolling box that shows body rows: below its fixed head cells, above
// its fixed foot cells, as far as the boxes around it that scroll let it be seen.
function bodyView(box) {
  let bottom = innerHeight;
  for (let e = box; e; e = e.parentElement)
    if (getComputedStyle(e).overflowY !== 'visible') bottom = Math.min(bottom, rect(e).bottom);
  const cells = (selector) => [...box.querySelectorAll(selector)].map(rect);
  const head = Math.max(rect(box).top, ...cells('thead th').map((r) => r.bottom));
  const foot = Math.min(bottom, ...cells('tfoot td').map((r) => r.top));
  return { head, foot };
}
const inBodyView = (box, row) => {
  const { head, foot } = bodyView(box);
  const r = rect(row);
  return r.height > 0 && r.top >= head - 0.5 && r.bottom <= foot + 0.5;
};
// How many whole rows of a table its scrolling box shows.
const rowsInView = (box) =>
  [...box.querySelectorAll('tbody tr:not([aria-hidden])')].filter((r) => inBodyView(box, r)).length;

await kit.resize(W, H);
if (LANGUAGE === 'en') {
  await kit.press('Език на интерфейса');
  await kit.press('English');
}
if (THEME === 'dark') {
  await kit.press(L('Тема', 'Theme'));
  await kit.press(L('☾ Тъмна', '☾ Dark'));
}

// Viewer with the 1X row; the chart's menu at the right edge with its submenu, then Escape; the
// cursor's tooltip low at the right.
kit.dialogs.answer('open', FILES.pump);
await kit.press(L('Отвори файл', 'Open file'));
const spectrum = () => kit.chart('ch1-spectrum-data1');
await kit.until(() => spectrum() && kit.chart('ch1-time-data1'), 'the viewer charts');
await kit.press(L('Обороти и честотен анализ (1X)', 'Running speed and frequency analysis (1X)'));
await kit.click(kit.$('input[placeholder="RPM"]'));
await kit.type('1500');
await kit.until(() => spectrum().getOption().series[0].markLine.data.length > 0, 'the harmonic markers');
await visit('viewer');
const plotRect = (chart) => {
  const r = chart.getModel().getComponent('grid', 0).coordinateSystem.getRect();
  const box = rect(chart.getDom());
  return {
    left: box.left + r.x,
    top: box.top + r.y,
    right: box.left + r.x + r.width,
    bottom: box.top + r.y + r.height,
  };
};
spectrum().getDom().scrollIntoView({ block: 'nearest' });
await kit.frame();
let plot = plotRect(spectrum());
await kit.clickAt(plot.right - 6, plot.top + 20, 3);
const axisItem = await kit.until(
  () => kit.$$('.context-menu .menu-item').find((b) => b.textContent.includes(L('Хоризонтална ос', 'Horizontal axis'))),
  'the menu',
);
await kit.move(...kit.centre(axisItem));
await kit.until(() => kit.$$('.context-menu').length === 2, 'the submenu');
const [menu, submenu] = kit.$$('.context-menu');
out.menu = {
  outside: kit.$$('.context-menu').filter((e) => !inWindow(rect(e))).length,
  subLeftOfMenu: rect(submenu).right <= rect(menu).left + 1,
};
await kit.key('Escape');
await kit.until(() => kit.$$('.context-menu').length === 0, 'the menu closed by Escape');
plot = plotRect(spectrum());
await kit.move(plot.right - 30, plot.bottom - 10);
const tip = await kit.until(
  () => kit.$$('.korvane-tooltip').find((e) => shown(e) && e.textContent.trim() !== ''),
  'the cursor tooltip',
);
out.tooltip = { inside: inWindow(rect(tip)) };
await snap('viewer-tooltip');

// Frequency analysis open: an identified peak's tooltip, alone and inside the window.
kit.dialogs.answer('open', FILES.fan);
await kit.press(L('Отвори файл', 'Open file'));
await kit.until(() => kit.$('.chart-source')?.textContent.startsWith('Fan-02_A'), 'the second measurement');
await kit.press('Frequency analysis ▼');
await kit.click(kit.$('input[placeholder="RPM"]'));
await kit.type('1500');
await kit.until(() => kit.$$('.fa-table tbody tr').length === 10, 'the table of peaks');
const m = await visit('frequency');
m.rows = { peaks: rowsInView(kit.$('.fa-table-box')) };
const marks = await kit.until(() => spectrum()?.getOption().series[0].markPoint.data, 'the peak markers');
const [px, py] = spectrum().convertToPixel({ seriesIndex: 0 }, marks[1].coord);
const box = rect(spectrum().getDom());
await kit.move(box.left + px + 2, box.top + py - 6);
await kit.move(box.left + px, box.top + py);
const markerTip = await kit.until(() => kit.$('.marker-tip'), "the peak's tooltip");
await kit.until(() => shown(markerTip), "the peak's tooltip placed");
out.markerTip = {
  inside: inWindow(rect(markerTip)),
  othersShown: kit.$$('.korvane-tooltip').filter((e) => e !== markerTip && shown(e)).length,
};
await snap('frequency-marker');

// Comparison, 2D and 3D.
await kit.press(L('Сравнение', 'Compare'));
await modeSteps.compareTwo(L);
await visit('compare-2d');
await kit.press('3D Waterfall');
const waterfall = () => kit.$('[data-testid="comparison-waterfall"]');
await kit.until(() => waterfall()?.korvaneChart?.getOption()?.series?.length === 2, 'the comparison waterfall');
await kit.drawn(`layout-${W}x${H}-${THEME}-${LANGUAGE}-compare-3d`, waterfall().korvaneChart.getDom());
measure('compare-3d');
await kit.press('2D Spectrum');
await kit.press(L('Сравнение', 'Compare'));

// RUCD: the Nyquist chart with the resonance panel and a circle fit.
await modeSteps.rucdWithFit(L);
await kit.press(L('Найквист', 'Nyquist'));
await kit.until(() => kit.$('[data-testid="rucd-chart-nyquist"]')?.korvaneChart, 'the Nyquist chart');
await visit('rucd-nyquist');

// Recorder: overview with the spectrum, the table at the last start of the recording (its row,
// the last, scrolled into view above the fixed foot), the trend, the ASA results.
await kit.press('Recorder');
kit.dialogs.answer('open', FILES.recording);
await kit.press('Отвори WAV запис');
await kit.until(
  () => kit.$('[data-testid="recorder-spectrum-title"]') && text().includes('RPM 1500 – 1500'),
  'the recording',
);
await visit('recorder');
await kit.press('Table');
await kit.until(() => /Блокове: \d+ · Ускорение/.test(text()), 'the statistics');
const slider = kit.$('input[aria-label="Позиция в записа"]');
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(slider, '1000');
slider.dispatchEvent(new Event('input', { bubbles: true }));
const selected = await kit.until(() => kit.$('.recorder-stat-table tr.is-selected'), 'the selected row');
await kit.frame();
const statBox = kit.$('.recorder-stat-scroll');
const t = await visit('recorder-table');
t.rows = { statistics: rowsInView(statBox) };
t.selectedInView = inBodyView(statBox, selected) && !selected.nextElementSibling;
await kit.press('Trend');
// The trend's chart comes a few frames after its heading, its lines after its axes.
await kit.until(
  () =>
    kit
      .$('[data-testid="recorder-trend-chart"]')
      ?.korvaneChart?.getOption()
      .series.every((s) => s.data.length > 0),
  "the trend's lines",
);
const trend = await visit('recorder-trend');
const area = kit.$('.recorder-trend-scroll');
trend.trendArea = [area.scrollHeight, area.clientHeight];
await kit.press('Spectrum');
await kit.press('ASA');
await kit.press('Analyze ASA');
await kit.until(() => text().includes('ASA analysis complete · 100%'), 'the ASA run', 2 * kit.GUARD_MS);
const asa = await visit('recorder-asa');
asa.rows = { asa: rowsInView(kit.$('.asa-results-table-scroll')) };

// A resize: every chart at its box's new size two frames later (kit.resize waits for them).
await kit.resize(W === 800 ? 1280 : 800, H === 600 ? 775 : 600);
out.afterResize = measure('after-resize')
  .sizes.filter(([, ok]) => !ok)
  .map(([id]) => id);
out.messages = kit.dialogs.messages;
return out;
