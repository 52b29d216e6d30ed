// Run by korvane-probe in the real window, after page_kit.js, with FILE (a spectrum CSV), SIZE
// ([width, height]) and THEME ("light" or "dark") in scope: the peak cursor snapped where the
// chart's menu opens and kept there while its chart changes under it: the amplitude shown as
// Peak, then as RMS; the 1X row shown, which takes height from the chart; a 1X typed with real
// keys, which draws its markers; the x axis zoomed to its first tenth, which leaves the point out
// of view, and back. After each step, once the chart shows it, every reading box that shows:
// where it stands against its chart's box and the window, and how far it is from the pixel of the
// point it reads.
const [W, H] = SIZE;
const out = { steps: [] };
await kit.resize(W, H);
await kit.press('Тема');
await kit.click(
  await kit.until(
    () =>
      kit
        .$$('.dropdown-menu .menu-item')
        .find((b) => b.textContent.trim().endsWith(THEME === 'dark' ? '☾ Тъмна' : '☀ Светла')),
    'the theme',
  ),
);
await kit.until(() => document.documentElement.dataset.theme === THEME, `the ${THEME} theme`);
kit.dialogs.answer('open', FILE);
await kit.press('Отвори файл');
const box = () => kit.$('[data-testid="chart-ch1"]');
await kit.until(() => box()?.korvaneChart, 'the spectrum');
const chart = () => box().korvaneChart;

const within = (r, b) =>
  r.left >= b.left - 0.5 && r.top >= b.top - 0.5 && r.right <= b.right + 0.5 && r.bottom <= b.bottom + 0.5;
// The readings that show, each with its point: the drawn point at the frequency it reads.
function readings() {
  const b = box().getBoundingClientRect();
  const win = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  const { x, y } = chart().getOption().dataset[0].source;
  return kit
    .$$('.korvane-tooltip:not(.marker-tip)')
    .filter(
      (e) =>
        getComputedStyle(e).display !== 'none' && getComputedStyle(e).visibility !== 'hidden' && e.innerText.trim(),
    )
    .map((e) => {
      const r = e.getBoundingClientRect();
      const hz = Number(/([\d.]+) Hz/.exec(e.innerText)?.[1]);
      let k = 0;
      for (let i = 1; i < x.length; i++) if (Math.abs(x[i] - hz) < Math.abs(x[k] - hz)) k = i;
      const [px, py] = chart()
        .convertToPixel({ seriesIndex: 0 }, [x[k], y[k]])
        .map((v, i) => v + (i ? b.top : b.left));
      const dx = Math.max(r.left - px, 0, px - r.right);
      const dy = Math.max(r.top - py, 0, py - r.bottom);
      return {
        text: e.innerText.split('\n')[0],
        inChart: within(r, b),
        inWindow: within(r, win),
        distance: Math.round(Math.hypot(dx, dy)),
      };
    });
}
async function step(name, shown) {
  await kit.until(shown, `the chart after "${name}"`);
  await kit.snapshot(`kept-cursor-${W}x${H}-${THEME}-${name}`);
  out.steps.push({ name, readings: readings() });
}

const tipText = () =>
  kit
    .$$('.korvane-tooltip:not(.marker-tip)')
    .map((e) => e.innerText)
    .join('\n');
for (const type of ['Peak', 'RMS']) {
  await kit.contextMenu(box(), ['Амплитуда', type]);
  await step(type, () => tipText().includes(`(${type})`));
}
await kit.press('Обороти и честотен анализ (1X)');
const field = await kit.until(() => kit.$('input[placeholder="RPM"]'), 'the 1X field');
await step('1X row', () => chart().getHeight() === box().clientHeight);
await kit.click(field);
await kit.type('1797', 100);
const marker = () =>
  chart()
    .getOption()
    .series[0].markLine?.data?.find((d) => d.name === '1X')?.xAxis;
await step('1X typed', () => Math.abs(marker() - 1797 / 60) < 1e-9);
const axisEnd = () => chart().getModel().getComponent('xAxis', 0).axis.scale.getExtent()[1];
for (const [name, end] of [
  ['zoomed in', 10],
  ['zoomed out', 100],
]) {
  chart().dispatchAction({ type: 'dataZoom', dataZoomIndex: 0, start: 0, end });
  await step(name, () => Math.abs(axisEnd() - (12_000 * end) / 100) < 100);
}
return out;
