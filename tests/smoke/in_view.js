// Run by korvane-probe in the real window, after page_kit.js and mode_steps.js, with FILES, SIZE ([width, height]),
// THEME ("light" or "dark") and LANGUAGE ("bg" or "en") in scope: what an engineer meets at that
// window size. Every mode and panel is looked over as a user sees it (see `sweep`); besides, the
// keys of the modal dialogs (focus moves in, Tab and Shift+Tab stay inside, Enter in a field
// applies, Escape cancels, focus goes back to the opener), the recording's constant RPM drawn
// flat, the ASA results in view and under the pointer as soon as a run completes, the labels of
// the harmonic markers and of the 3D axes where they are drawn, the empty 3D comparison blank,
// and the failure of a statistics job that the status bar cannot hold shown whole in the pane.
// Snapshots go to SNAPSHOTS/in-view-W×H-THEME-LANGUAGE-VIEW.png.
const [W, H] = SIZE;
const L = (bg, en) => (LANGUAGE === 'bg' ? bg : en);
const at = `${W}x${H}-${THEME}-${LANGUAGE}`;
const out = { views: {} };
const rect = (e) => e.getBoundingClientRect();
const inside = (box) => box.contains(document.activeElement);
const text = () => document.body.textContent;
const shown = (e) =>
  e.getClientRects().length > 0 &&
  getComputedStyle(e).visibility !== 'hidden' &&
  !(e.closest('details:not([open])') && !e.closest('summary'));
const scrolls = (overflow) => overflow === 'auto' || overflow === 'scroll';
const px = (r) => [r.left, r.top, r.right, r.bottom].map(Math.round).join(',');
const describe = (e) => {
  if (e === document.scrollingElement) return 'the page';
  const name =
    e.getAttribute('aria-label') ??
    e.getAttribute('data-testid') ??
    e.textContent.trim().replace(/\s+/g, ' ').slice(0, 30);
  return `${e.tagName.toLowerCase()}.${[...e.classList].join('.')} "${name}"`;
};
const bar = () => kit.$('[data-testid="recorder-statusbar"]');

// Boxes that clip their content without scrolling it (the page, and every box whose overflow is
// neither visible nor scrolling) that something scrolled, with what had the focus then.
const scrolledBoxes = [];
const clipsWithoutScrolling = (e) => {
  if (e === document.scrollingElement) return true;
  if (e.matches('input, textarea, select')) return false;
  const s = getComputedStyle(e);
  return [s.overflowX, s.overflowY].some((o) => o !== 'visible' && !scrolls(o));
};
addEventListener(
  'scroll',
  (event) => {
    const box = event.target === document ? document.scrollingElement : event.target;
    if (!(box instanceof Element) || !clipsWithoutScrolling(box)) return;
    const s = getComputedStyle(box);
    const moved =
      (box.scrollTop !== 0 && !scrolls(s.overflowY)) ||
      (box.scrollLeft !== 0 && !scrolls(s.overflowX)) ||
      box === document.scrollingElement;
    if (moved)
      scrolledBoxes.push(
        `${describe(box)} to ${box.scrollLeft},${box.scrollTop} with the focus on ${describe(document.activeElement)}`,
      );
  },
  true,
);

// The part of `el` that its scrolling boxes let be seen, and the boxes that clip without
// scrolling which cut it (the boxes up to its containing block skipped for a positioned one).
function seenPart(el) {
  const r = rect(el);
  const part = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  const cutBy = [];
  let position = getComputedStyle(el).position;
  // An inline box's glyph area may reach past its line's box by a pixel or two.
  const slack = { left: 0.5, top: getComputedStyle(el).display === 'inline' ? 2.5 : 0.5 };
  for (let p = el.parentElement; p && p !== document.documentElement && position !== 'fixed'; p = p.parentElement) {
    const s = getComputedStyle(p);
    const skipped =
      position === 'absolute' && s.position === 'static' && s.transform === 'none' && s.contain === 'none';
    if (!skipped && (s.overflowX !== 'visible' || s.overflowY !== 'visible')) {
      const b = rect(p);
      const box = {
        left: b.left + p.clientLeft,
        top: b.top + p.clientTop,
        right: b.left + p.clientLeft + p.clientWidth,
        bottom: b.top + p.clientTop + p.clientHeight,
      };
      for (const [lo, hi, overflow] of [
        ['left', 'right', s.overflowX],
        ['top', 'bottom', s.overflowY],
      ]) {
        if (overflow === 'visible') continue;
        if (!scrolls(overflow) && (part[lo] < box[lo] - slack[lo] || part[hi] > box[hi] + slack[lo])) cutBy.push(p);
        part[lo] = Math.max(part[lo], box[lo]);
        part[hi] = Math.min(part[hi], box[hi]);
      }
    }
    if (s.position !== 'static' || position !== 'absolute')
      position =
        s.position === 'fixed' ? 'fixed' : position === 'absolute' && s.position === 'static' ? 'absolute' : s.position;
  }
  return { part, cutBy, empty: part.right - part.left < 0.5 || part.bottom - part.top < 0.5 };
}

// A box whose one line of text is cut shows an ellipsis and its whole text in its tooltip (its own
// or its parent's); the blanks between its parts are the tooltip's own (parts that stand apart by
// their margins have none between them in the box's text).
const whole = (s) => s.replace(/\s+/g, ' ').trim();
const bare = (s) => s.replace(/\s+/g, '');
function wholeInTooltip(e) {
  const tip = e.getAttribute('title') ?? e.parentElement?.getAttribute('title') ?? '';
  return getComputedStyle(e).textOverflow === 'ellipsis' && bare(tip).includes(bare(e.textContent));
}
const ownText = (e) => [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '');
const CONTROL = 'button, input, select, textarea, a[href], summary, [role="button"], [tabindex]:not([tabindex="-1"])';
const inChart = (e) => e.closest('[_echarts_instance_]') !== null;

// What `root` (the page, or an open dialog) shows, as a user would see it go wrong: the page or the
// workspace scrolled; a control, row, text or chart outside the window, under the recorder's status
// bar, cut by a box that clips without scrolling, or a control covered where it shows; a text
// beyond its box, unless one line of it ends in an ellipsis with the whole text in its tooltip.
function look(root) {
  const found = { scrolled: [], outside: [], underBar: [], cut: [], covered: [], text: [], overlaps: [] };
  const doc = document.scrollingElement;
  if (doc.scrollHeight > innerHeight || doc.scrollWidth > innerWidth || doc.scrollTop || doc.scrollLeft)
    found.scrolled.push(
      `the page: ${doc.scrollWidth}×${doc.scrollHeight} scrolled to ${doc.scrollLeft},${doc.scrollTop}`,
    );
  const region = kit.$('[data-testid="workspace-region"]');
  if (region && (region.scrollHeight > region.clientHeight + 0.5 || region.scrollTop))
    found.scrolled.push(
      `the workspace: ${region.scrollHeight} px in ${region.clientHeight} scrolled to ${region.scrollTop}`,
    );
  const b = bar() && shown(bar()) ? rect(bar()) : null;
  for (const e of [root, ...root.querySelectorAll('*')]) {
    const chart = e.hasAttribute('_echarts_instance_');
    // The texts of a 2D chart clear of one another.
    if (e.korvaneChart && shown(e) && !e.korvaneChart.getModel().getComponent('grid3D')) {
      const boxes = labelBoxes(e.korvaneChart);
      for (let i = 0; i < boxes.length; i++)
        for (let j = i + 1; j < boxes.length; j++)
          if (meet(boxes[i], boxes[j]))
            found.overlaps.push(
              `${describe(e)}: "${boxes[i].t}" at ${box(boxes[i])} over "${boxes[j].t}" at ${box(boxes[j])}`,
            );
    }
    if (!(e instanceof HTMLElement) || !shown(e) || (inChart(e) && !chart)) continue;
    const control = e.matches(CONTROL);
    const texts = ownText(e);
    if (!control && !texts && !chart && e.tagName !== 'TR') continue;
    const { part, cutBy, empty } = seenPart(e);
    if (empty) continue;
    const what = `${describe(e)} at ${px(part)}`;
    if (part.left < -0.5 || part.top < -0.5 || part.right > innerWidth + 0.5 || part.bottom > innerHeight + 0.5)
      found.outside.push(what);
    if (b && root === document.body && !bar().contains(e) && part.bottom > b.top + 0.5 && part.top < b.bottom - 0.5)
      found.underBar.push(what);
    // A text cut by a box that ends in an ellipsis and carries it whole is not cut.
    const cutters = cutBy.filter((p) => !(texts && wholeInTooltip(p)));
    if (cutters.length) found.cut.push(`${what} by ${describe(cutters[0])} at ${px(rect(cutters[0]))}`);
    if (control && !cutters.length) {
      const x = (part.left + part.right) / 2;
      const y = (part.top + part.bottom) / 2;
      const top = document.elementFromPoint(x, y);
      const label = top?.closest('label');
      // The fixed head or foot of the list that scrolls it covers a row scrolled under it.
      const cell = top?.closest('th, td');
      const fixedCell =
        cell && getComputedStyle(cell).position === 'sticky' && cell.closest('table') === e.closest('table');
      if (!top || !(e.contains(top) || top.contains(e) || (label && label.contains(e)) || fixedCell))
        found.covered.push(`${what} under ${top ? describe(top) : 'nothing'}`);
    }
    const s = getComputedStyle(e);
    if (texts && s.display !== 'inline' && !e.matches('input, select, textarea')) {
      const oneLine = s.whiteSpace === 'nowrap' || s.whiteSpace === 'pre';
      if (!scrolls(s.overflowX) && e.scrollWidth > e.clientWidth + 1 && !(oneLine && wholeInTooltip(e)))
        found.text.push(`${what}: ${e.scrollWidth} px of text in ${e.clientWidth}${oneLine ? '' : ' (wrapping)'}`);
      if (!scrolls(s.overflowY) && e.scrollHeight > e.clientHeight + 2)
        found.text.push(`${what}: ${e.scrollHeight} px high in ${e.clientHeight}`);
    }
  }
  return found;
}

// The controls that Tab reaches in `root`.
const tabStops = (root) =>
  [...root.querySelectorAll(CONTROL)].filter(
    (e) => shown(e) && !e.disabled && e.tabIndex >= 0 && !(e.closest('details:not([open])') && e.tagName !== 'SUMMARY'),
  );

// Tab from the page's start (or inside a dialog) through every control and once more: the boxes
// that clip without scrolling and were scrolled on the way, and those that are scrolled after it.
async function tabThrough(root) {
  if (root === document) document.activeElement?.blur?.();
  scrolledBoxes.length = 0;
  const n = tabStops(root).length + 1;
  const before = kit.seen.keys;
  await kit.input(Array.from({ length: n }, () => ['key', 'Tab']));
  await kit.until(() => kit.seen.keys >= before + n, `${n} Tabs`);
  await kit.frame();
  await kit.frame();
  const after = kit
    .$$('*')
    .filter((e) => (e.scrollTop || e.scrollLeft) && clipsWithoutScrolling(e))
    .map((e) => `${describe(e)} at ${e.scrollLeft},${e.scrollTop}`);
  return [...new Set([...scrolledBoxes, ...after])];
}

// A view looked over: the pointer out of the way, its snapshot, what shows wrong, and Tab through
// it (`tab` false for a view that the Tab of the last one went through already).
async function sweep(name, root = document, { tab = true } = {}) {
  await kit.move(innerWidth - 1, 1);
  await kit.frame();
  await kit.frame();
  await kit.snapshot(`in-view-${at}-${name}`);
  const found = look(root === document ? document.body : root);
  found.tab = tab ? await tabThrough(root) : [];
  out.views[name] = found;
  return found;
}

// The text boxes a 2D chart has drawn (its own display list), in chart pixels, each at least as
// high as its type (the library may take a line for lower than its glyphs).
function labelBoxes(chart) {
  const boxes = [];
  for (const el of chart.getZr().storage.getDisplayList(true)) {
    const t = el.style?.text;
    if (typeof t !== 'string' || t.trim() === '') continue;
    let hidden = false;
    for (let p = el; p; p = p.parent) if (p.ignore || p.invisible) hidden = true;
    // A text on a box of its own (the cursor's reading on an axis) stands over what is under it.
    const boxed = el.parent?.style?.backgroundColor;
    if (hidden || (boxed && boxed !== 'transparent' && boxed !== 'none')) continue;
    const r = el.getBoundingRect().clone();
    const size = Number(/(\d+(?:\.\d+)?)px/.exec(el.style.font ?? '')?.[1] ?? 12);
    if (r.height < size) {
      r.y -= (size - r.height) / 2;
      r.height = size;
    }
    const m = el.getComputedTransform?.();
    if (m) r.applyTransform(m);
    boxes.push({ t, left: r.x, top: r.y, right: r.x + r.width, bottom: r.y + r.height });
  }
  return boxes;
}
const meet = (a, b) =>
  a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
const within = (a, b) =>
  a.left >= b.left - 0.5 && a.top >= b.top - 0.5 && a.right <= b.right + 0.5 && a.bottom <= b.bottom + 0.5;
const box = (r) => `${[r.left, r.top, r.right, r.bottom].map(Math.round)}`;

// The labels of the harmonic markers of a chart (texts "nX"): each inside a plot area and clear of
// every other text the chart draws (the axis labels among them).
function markerLabels(chart) {
  const plots = [];
  for (let i = 0; chart.getModel().getComponent('grid', i); i++) {
    const r = chart.getModel().getComponent('grid', i).coordinateSystem.getRect();
    plots.push({ left: r.x, top: r.y, right: r.x + r.width, bottom: r.y + r.height });
  }
  const boxes = labelBoxes(chart);
  const markers = boxes.filter((b) => /^\d+X(\n|$)/.test(b.t));
  const wrong = [];
  for (const m of markers) {
    if (!plots.some((p) => within(m, p))) wrong.push(`"${m.t}" at ${box(m)} outside the plots`);
    for (const o of boxes) if (o !== m && meet(m, o)) wrong.push(`"${m.t}" at ${box(m)} over "${o.t}" at ${box(o)}`);
  }
  return { count: markers.length, wrong };
}

// The texts of a 3D chart's axes where the chart draws them (chart pixels): each axis' labels and
// name, projected from the box as its sprites are, the name's text inside its padding; the ends of
// its axis line.
function axisTexts3d(chart) {
  const view = chart._componentsViews.find((v) => v?._axes && v._control);
  const camera = view._control.getCamera();
  const viewport = chart.getModel().getComponent('grid3D').coordinateSystem.viewGL.viewport;
  const dpr = chart.getDevicePixelRatio();
  const times = (m, v) => [0, 1, 2, 3].map((i) => m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2] + m[12 + i] * v[3]);
  const onScreen = (world, p) => {
    const c = times(camera.projectionMatrix.array, times(camera.viewMatrix.array, times(world, [...p, 1])));
    // The viewport's y counts from the chart's bottom.
    const top = chart.getHeight() - viewport.y - viewport.height;
    return [
      viewport.x + ((c[0] / Math.abs(c[3]) + 1) / 2) * viewport.width,
      top + ((1 - c[1] / Math.abs(c[3])) / 2) * viewport.height,
    ];
  };
  const texts = [];
  const ends = [];
  for (const axis of view._axes) {
    const geometry = axis.labelsMesh.geometry;
    const position = geometry.attributes.position.value;
    const offset = geometry.attributes.offset.value;
    const world = axis.labelsMesh.worldTransform.array;
    for (const p of axis.axisLineCoords ?? [])
      ends.push({ dim: axis.dim, at: onScreen(axis.rootNode.worldTransform.array, p) });
    const sprites = axis.labelElements.map((el, i) => ({ el, i, name: false }));
    if (axis.nameLabelElement) sprites.push({ el: axis.nameLabelElement, i: axis.nameLabelElement.__idx, name: true });
    for (const { el, i, name } of sprites) {
      if (!el.style.text) continue;
      const [x, y] = onScreen(world, [position[i * 12], position[i * 12 + 1], position[i * 12 + 2]]);
      const xs = [0, 1, 2, 3].map((j) => offset[(i * 4 + j) * 2] / dpr);
      const ys = [0, 1, 2, 3].map((j) => offset[(i * 4 + j) * 2 + 1] / dpr);
      // The sprite holds the text's box with its padding around it.
      const pad = [].concat(el.style.padding ?? 0);
      const [pt, pr, pb, pl] =
        pad.length === 4 ? pad : pad.length === 2 ? [pad[0], pad[1], pad[0], pad[1]] : [0, 1, 2, 3].map(() => pad[0]);
      const r = {
        left: x + Math.min(...xs) + pl,
        right: x + Math.max(...xs) - pr,
        top: y - Math.max(...ys) + pt,
        bottom: y - Math.min(...ys) - pb,
      };
      const font = `${el.style.fontWeight ?? ''} ${el.style.fontSize ?? 12}px ${el.style.fontFamily ?? 'sans-serif'}`;
      texts.push({ dim: axis.dim, name, t: el.style.text, font, ...r });
    }
  }
  return { texts, ends };
}

// Where the 3D chart of `el` draws its axes' texts: each inside the chart, a name clear of every
// other text and high enough for its glyphs, the ends of the axes inside the chart.
const glyphs = document.createElement('canvas').getContext('2d');
function axes3d(el) {
  const chart = el.korvaneChart;
  const area = { left: 0, top: 0, right: chart.getWidth(), bottom: chart.getHeight() };
  const { texts, ends } = axisTexts3d(chart);
  const wrong = [];
  for (const t of texts) {
    const what = `${t.dim} ${t.name ? 'name' : 'label'} "${t.t}" at ${box(t)}`;
    if (!within(t, area)) wrong.push(`${what} outside the chart ${box(area)}`);
    if (t.name) {
      for (const o of texts) if (o !== t && meet(t, o)) wrong.push(`${what} over ${o.dim} "${o.t}" at ${box(o)}`);
      glyphs.font = t.font;
      const m = glyphs.measureText(t.t);
      const high = m.actualBoundingBoxAscent + m.actualBoundingBoxDescent;
      if (t.bottom - t.top < high)
        wrong.push(`${what}: ${Math.round(t.bottom - t.top)} px high for glyphs of ${Math.ceil(high)} px`);
    }
  }
  for (const e of ends)
    if (!within({ left: e.at[0], right: e.at[0], top: e.at[1], bottom: e.at[1] }, area))
      wrong.push(`the ${e.dim} axis ends at ${e.at.map(Math.round)}, outside the chart`);
  return { names: texts.filter((t) => t.name).map((t) => t.t), wrong };
}

// Tab from the first stop once round the dialog and one further, then Shift+Tab once: where the
// focus was after each key (true when inside the dialog).
async function tabRound(box) {
  const stops = tabStops(box).filter((e) => e.matches('button, input, select, summary'));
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
  return {
    stops: stops.length,
    allInside: seen.every(Boolean),
    wrapped,
    backToLast: document.activeElement === stops.at(-1),
    trail: trail.concat(name(document.activeElement), stops.map(name).join('|')),
  };
}

// A field of `box` by its label, its text replaced by `text` as a user types it.
async function retype(field, text) {
  await kit.click(field);
  await kit.key('ctrl+a');
  await kit.type(text);
}

// The language and the theme chosen whatever the last window kept (the menu marks the current
// choice with a check before its name).
await kit.resize(W, H);
const choose = async (name) =>
  kit.click(
    await kit.until(
      () => kit.$$('.dropdown-menu .menu-item').find((b) => b.textContent.trim().endsWith(name)),
      `the choice "${name}"`,
    ),
  );
await kit.click(
  await kit.until(() => kit.button('Език на интерфейса') ?? kit.button('Interface language'), 'the language button'),
);
await choose(L('Български', 'English'));
await kit.press(L('Тема', 'Theme'));
await choose(THEME === 'dark' ? L('☾ Тъмна', '☾ Dark') : L('☀ Светла', '☀ Light'));

// The viewer: a waveform and a spectrum of two channels, the 1X row, the peak-analysis settings
// (opened by the ⚙ of the 1X row), the analysis panel; overlaid, then stacked.
kit.dialogs.answer('open', FILES.pump);
await kit.press(L('Отвори файл', 'Open file'));
const spectrum = () => kit.chart('ch1-spectrum-data1');
const waveform = () => kit.chart('ch1-time-data1');
await kit.until(() => spectrum() && waveform(), 'the viewer charts');
await kit.press(L('Обороти и честотен анализ (1X)', 'Running speed and frequency analysis (1X)'));
const gear = await kit.until(
  () => kit.button(L('Настройки за анализ на пиковете', 'Peak analysis settings')),
  'the settings button of the 1X row',
);
const openPeakDialog = async () => {
  await kit.click(gear);
  return kit.until(() => kit.$('.fa-dialog'), 'the peak-analysis dialog');
};
let dialog = await openPeakDialog();
const peak = { focusIn: inside(dialog), tab: await tabRound(dialog) };
await sweep('peak-dialog', dialog);
const threshold = () =>
  kit.$(`.fa-dialog input[aria-label="${L('Минимална амплитуда на пик', 'Minimum peak amplitude')}"]`);
const before = threshold().value;
await retype(threshold(), '7.5');
await kit.key('Return');
await kit.until(() => !kit.$('.fa-dialog'), 'the dialog closed by Enter');
peak.enterApplied = { focusBack: document.activeElement === gear };
dialog = await openPeakDialog();
peak.enterApplied.value = threshold().value;
await retype(threshold(), '9');
await kit.key('Escape');
await kit.until(() => !kit.$('.fa-dialog'), 'the dialog closed by Escape');
peak.escape = { focusBack: document.activeElement === gear };
dialog = await openPeakDialog();
peak.escape.value = threshold().value;
await retype(threshold(), before);
await kit.key('Return');
await kit.until(() => !kit.$('.fa-dialog'), 'the dialog closed by Enter');
out.peakDialog = peak;

await kit.click(kit.$('input[placeholder="RPM"]'));
await kit.type('1500');
await kit.until(() => spectrum().getOption().series[0].markLine.data.length > 0, 'the harmonic markers');
await sweep('viewer-overlaid');
out.markers = { overlaid: markerLabels(spectrum()) };
// Each chart stacked from its menu, opened at the middle of its plot area.
for (const chart of [waveform, spectrum]) {
  const plot = chart().getModel().getComponent('grid', 0).coordinateSystem.getRect();
  const dom = rect(chart().getDom());
  await kit.clickAt(dom.left + plot.x + plot.width * 0.6, dom.top + plot.y + plot.height / 2, 3);
  await kit.move(
    ...kit.centre(
      await kit.until(
        () => kit.$$('.context-menu .menu-item').find((b) => b.textContent.includes(L('Покажи като', 'Show as'))),
        'the menu',
      ),
    ),
  );
  await kit.click(
    await kit.until(
      () =>
        kit
          .$$('.context-menu .menu-item')
          .find((b) => b.querySelector('.menu-label')?.textContent === L('Един под друг', 'Stacked')),
      'the item to stack',
    ),
  );
  await kit.until(() => chart()?.getOption().grid.length > 1, 'the stacked chart');
}
await sweep('viewer-stacked');
out.markers.stacked = markerLabels(spectrum());
out.rows = kit.$$('.chart-rows > .chart-view').map((e) => Math.round(rect(e).height));
await kit.press('Frequency analysis ▼');
await kit.until(() => kit.$$('.fa-table tbody tr').length > 0, 'the table of peaks');
await sweep('viewer-analysis');
out.markers.analysis = markerLabels(spectrum());
// A slow 1X: the first marker near the plot's left edge, the others close together.
const drawnMarkers = JSON.stringify(spectrum().getOption().series[0].markLine.data);
await kit.click(kit.$('input[placeholder="RPM"]'));
await kit.key('ctrl+a');
await kit.type('240');
await kit.until(
  () => JSON.stringify(spectrum().getOption().series[0].markLine.data) !== drawnMarkers,
  'the markers of the new 1X',
);
await kit.frame();
await kit.frame();
await kit.snapshot(`in-view-${at}-viewer-slow-1x`);
out.markers.slow = markerLabels(spectrum());
out.peakRows = kit
  .$$('.fa-table tbody tr')
  .filter((r) => !seenPart(r).empty && seenPart(r).part.bottom - seenPart(r).part.top >= rect(r).height - 0.5).length;
await kit.click(kit.button(L('Език на интерфейса', 'Interface language')), 3);
dialog = await kit.until(() => kit.$('.file-info-panel'), 'the file information');
await sweep('file-info', dialog);
await kit.key('Escape');
await kit.until(() => !kit.$('.file-info-panel'), 'the file information closed');

// The comparison: the 3D waterfall without spectra, then two spectra in 2D and 3D.
await kit.press(L('Сравнение', 'Compare'));
await kit.press('3D Waterfall');
const waterfall = () => kit.$('[data-testid="comparison-waterfall"]');
await kit.until(() => waterfall(), 'the empty waterfall');
await sweep('compare-3d-empty');
const empty = rect(waterfall());
// The upper third of the chart's box, above the message: its colours (one: the background).
out.emptyWaterfall = await kit.snapshot(`in-view-${at}-compare-3d-empty-top`, {
  getBoundingClientRect: () => ({ left: empty.left, top: empty.top, width: empty.width, height: empty.height / 3 }),
});
await kit.press('2D Spectrum');
await modeSteps.compareTwo(L);
await sweep('compare-2d');
await kit.press('3D Waterfall');
await kit.until(() => waterfall()?.korvaneChart?.getOption()?.series?.length === 2, 'the comparison waterfall');
await kit.drawn(`in-view-${at}-compare-3d-drawn`, waterfall());
await sweep('compare-3d');
out.axes3d = { compare: axes3d(waterfall()) };
await kit.press('2D Spectrum');
await kit.press(L('Сравнение', 'Compare'));

// RUCD: the Bode chart with the resonance panel and its circle fit, then the Nyquist chart.
await modeSteps.rucdWithFit(L);
await sweep('rucd-bode');
await kit.press(L('Найквист', 'Nyquist'));
await kit.until(() => kit.$('[data-testid="rucd-chart-nyquist"]')?.korvaneChart, 'the Nyquist chart');
await sweep('rucd-nyquist');

// The recorder: its settings and information, the RPM of the recording, the spectrum, the table,
// the trend, the 3D waterfall with its frequency slice, the ASA results and their help.
await kit.press('Recorder');
kit.dialogs.answer('open', FILES.recording);
await kit.press('Отвори WAV запис');
await kit.until(
  () => kit.$('[data-testid="recorder-spectrum-title"]') && text().includes('RPM 1500 – 1500'),
  'the recording',
);
const settingsButton = kit.button('Настройки');
await kit.click(settingsButton);
dialog = await kit.until(() => kit.$('.recorder-dialog'), 'the recorder settings dialog');
const rec = { focusIn: inside(dialog), tab: await tabRound(dialog) };
await sweep('recorder-settings', dialog);
await kit.key('Escape');
await kit.until(() => !kit.$('.recorder-dialog'), 'the settings closed by Escape');
rec.escapeFocusBack = document.activeElement === settingsButton;
await kit.click(settingsButton);
dialog = await kit.until(() => kit.$('.recorder-dialog'), 'the recorder settings dialog');
await retype(kit.$('.recorder-dialog input[type="number"]:last-of-type') ?? dialog.querySelector('input'), '0');
await kit.key('Return');
await kit.until(() => !kit.$('.recorder-dialog'), 'the settings closed by Enter');
rec.enterFocusBack = document.activeElement === settingsButton;
out.recorderDialog = rec;
await kit.press('Информация');
dialog = await kit.until(() => kit.$('.recorder-dialog'), 'the recording information');
await sweep('recorder-info', dialog);
await kit.key('Escape');
await kit.until(() => !kit.$('.recorder-dialog'), 'the information closed');

// The RPM axis of the overview: a constant tachometer keeps at least the least span, and its
// points lie on one pixel row.
const overview = kit.$('[data-testid="recorder-overview-chart"]').korvaneChart;
await kit.until(() => overview.getOption().series.some((s) => s.name === 'RPM' && s.data.length > 0), 'the RPM series');
const rpmSeries = overview.getOption().series.findIndex((s) => s.name === 'RPM');
const values = overview
  .getOption()
  .series[rpmSeries].data.map((p) => p[1])
  .filter(Number.isFinite);
const [lo, hi] = overview.getModel().getComponent('yAxis', 1).axis.scale.getExtent();
const ys = values.map((v) => overview.convertToPixel({ yAxisIndex: 1 }, v));
const centre = (Math.min(...values) + Math.max(...values)) / 2;
out.rpm = {
  span: hi - lo,
  least: 2 * Math.max(0.005 * Math.abs(centre), 1),
  pixelRows: Math.max(...ys) - Math.min(...ys),
};

await kit.until(() => !text().includes('A/V/D: Подготовка'), 'the statistics');
await sweep('recorder-spectrum');
await kit.press('Table');
await kit.until(() => /Блокове: \d+ · Ускорение/.test(text()), 'the table');
await sweep('recorder-table');
await kit.press('Trend');
await kit.until(
  () =>
    kit
      .$('[data-testid="recorder-trend-chart"]')
      ?.korvaneChart?.getOption()
      .series.every((s) => s.data.length > 0),
  "the trend's lines",
);
await sweep('recorder-trend');
await kit.press('Spectrum');
await kit.press('3D Waterfall');
const canvas = () => kit.$('[data-testid="recorder-waterfall-canvas"]');
await kit.until(() => canvas()?.korvaneChart && /(\d+)\/\1 блока/.test(text()), 'the 3D waterfall read');
await kit.drawn(`in-view-${at}-recorder-3d-drawn`, canvas());
await sweep('recorder-3d');
out.axes3d.recorder = axes3d(canvas());
// A slice picked under the pointer and held, then its frequency slice in view.
const picked = () => /Избрана честота: \d+\.\d\d Hz/.test(text());
const c = rect(canvas());
for (let i = 0; i < 80 && !picked(); i++) {
  await kit.move(c.left + c.width * (0.36 + 0.005 * i), c.top + c.height * (0.55 + 0.004 * i));
  await kit.frame();
  await kit.frame();
}
await kit.until(picked, 'a slice under the pointer');
await kit.key('space');
await kit.press('View');
await kit.until(() => kit.$('[data-testid="recorder-frequency-slice"]')?.korvaneChart, 'the frequency slice');
await kit.until(
  () =>
    canvas().korvaneChart.getWidth() === canvas().clientWidth &&
    canvas().korvaneChart.getHeight() === canvas().clientHeight,
  'the 3D chart at its new size',
);
await kit.frame();
await kit.frame();
await sweep('recorder-slice');
out.axes3d.slice = axes3d(canvas());
await kit.press('View');
await kit.press('3D Waterfall');

// Every point along the status bar shows the status bar itself.
const underBar = () => {
  const r = rect(bar());
  const covered = [];
  for (let x = r.left + 2; x < r.right - 2; x += 16)
    for (const y of [r.top + 1, r.top + r.height / 2, r.bottom - 1]) {
      const e = document.elementFromPoint(x, y);
      if (e && !bar().contains(e)) covered.push(`${Math.round(x)},${Math.round(y)} ${e.className}`);
    }
  return covered;
};
out.underBar = { spectrum: underBar() };

await kit.press('ASA');
await kit.press('Analyze ASA');
await kit.until(() => text().includes('ASA analysis complete · 100%'), 'the ASA run', 2 * kit.GUARD_MS);
await kit.frame();
await kit.frame();
// The spectrum the picked groups are marked on: its box, its chart and the chart's plot area in
// the ASA layout, under the upper area.
const heightOf = (selector) => rect(kit.$(selector)).height;
const asaChart = kit.$('[data-testid="recorder-spectrum-chart"]').korvaneChart;
out.asaSpectrum = {
  main: heightOf('.recorder-main'),
  upper: heightOf('.recorder-upper'),
  layout: heightOf('.recorder-asa-layout'),
  box: heightOf('.recorder-asa-spectrum'),
  chart: asaChart.getHeight(),
  plot: asaChart.getModel().getComponent('grid', 0).coordinateSystem.getRect().height,
};
// The results below it: the summary and the rows their boxes show whole above the status bar and
// under the pointer; then each of the first three rows and the last brought into view as a user
// scrolls to it (the results' box and the table's), whole and under the pointer.
const summary = kit.$('.asa-channel-summary');
const rows = kit.$$('.asa-results-table-scroll tbody tr').slice(0, 3);
const last = kit.$$('.asa-results-table-scroll tbody tr').at(-1);
const wholeInView = (e) => {
  const r = rect(e);
  const { part } = seenPart(e);
  return r.height > 0 && part.top <= r.top + 0.5 && part.bottom >= r.bottom - 0.5 && r.bottom <= rect(bar()).top + 0.5;
};
// Reachable: the row's group button is what the pointer meets at its centre.
const reachable = (row) => {
  const b = row.querySelector('button');
  const [x, y] = kit.centre(b);
  return b.contains(document.elementFromPoint(x, y));
};
const shows = (row) => wholeInView(row) && reachable(row);
out.asa = { summary: wholeInView(summary), rows: rows.length, inView: rows.filter(shows).length };
out.underBar.asa = underBar();
await sweep('recorder-asa');
// From the top again (Tab has scrolled the lists to the last row's button).
for (const box of [kit.$('.asa-channel-results'), kit.$('.asa-results-table-scroll')]) box.scrollTop = 0;
out.asa.reached = [];
for (const row of [...rows, last]) {
  row.scrollIntoView({ block: 'nearest' });
  await kit.frame();
  out.asa.reached.push(shows(row));
}
await sweep('recorder-asa-end', document, { tab: false });
await kit.press('Информация за означенията в ASA');
dialog = await kit.until(() => kit.$('#asa-help-panel'), 'the ASA help');
await sweep('asa-help', dialog);
await kit.press('Затвори информацията');
await kit.press('ASA');

// A recording of ten minutes at a step that makes too many blocks for the statistics: the
// status bar shows the failure cut, whole in its tooltip, and the pane shows it whole.
kit.dialogs.answer('open', FILES.longRecording);
await kit.press('Отвори WAV запис');
await kit.until(
  () => kit.$('[data-testid="recorder-spectrum-title"]') && text().includes('RPM 1200 – 2400'),
  'the long recording',
);
await kit.click(settingsButton);
dialog = await kit.until(() => kit.$('.recorder-dialog'), 'the recorder settings dialog');
const [blockList, overlapList] = dialog.querySelectorAll('select');
kit.choose(blockList, '1024');
kit.choose(overlapList, '90');
await kit.key('Escape');
await kit.until(() => !kit.$('.recorder-dialog'), 'the settings closed');
const failure = await kit.until(() => bar().querySelector('.recorder-error'), 'the failure of the statistics');
const note = await kit.until(() => kit.$('[data-testid="recorder-pane-note"]'), 'the failure in the pane');
await sweep('recorder-refusal');
out.refusal = {
  barCut: failure.scrollWidth > failure.clientWidth,
  barTooltip: whole(failure.title) === whole(note.textContent),
  hint: note.textContent.includes(L('Настройки (⚙)', 'Settings (⚙)')),
};
await kit.press('ASA');
await sweep('recorder-refusal-asa');
await kit.press('ASA');
return out;
