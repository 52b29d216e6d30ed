// Hovering a 3D chart: the pointer walks down a diagonal of the chart until its tooltip shows, and
// that tooltip as drawn: its text, its computed colours and its box in the page; the same in the
// light theme and then, switched by the theme menu, in the dark one.
import { settled } from './harness.mjs';

// The tooltip element of the chart in `el` that shows, or null.
const shownTooltip = (el) => {
  const tip = [...el.querySelectorAll('div')].find((d) => {
    const s = getComputedStyle(d);
    return (
      s.zIndex === '9999999' &&
      s.display !== 'none' &&
      s.visibility !== 'hidden' &&
      s.opacity !== '0' &&
      d.innerText.trim()
    );
  });
  if (!tip) return null;
  const s = getComputedStyle(tip);
  const r = tip.getBoundingClientRect();
  return {
    text: tip.innerText,
    background: s.backgroundColor,
    border: s.borderTopColor,
    color: s.color,
    box: { left: r.left, top: r.top, right: r.right, bottom: r.bottom },
  };
};

export async function hoverTooltip3d(app, testId, from = [0.3, 0.5], step = [0.004, 0.003]) {
  const chart = app.page.getByTestId(testId);
  const box = await chart.boundingBox();
  for (let i = 0; i < 120; i++) {
    await app.page.mouse.move(
      box.x + box.width * (from[0] + step[0] * i),
      box.y + box.height * (from[1] + step[1] * i),
    );
    await settled(app);
    const tip = await chart.evaluate(shownTooltip);
    if (tip) return tip;
  }
  throw new Error(`no tooltip along the diagonal of ${testId}`);
}

// The tooltip's background, border and text as the 2D charts draw them in each theme.
export const TOOLTIP_COLOURS = {
  light: { background: 'rgba(255, 255, 255, 0.96)', border: 'rgb(201, 206, 214)', color: 'rgb(15, 15, 15)' },
  dark: { background: 'rgba(35, 41, 48, 0.97)', border: 'rgb(89, 100, 114)', color: 'rgb(232, 235, 239)' },
};

// The chart's tooltip in the light theme, then in the dark one (the page in the light theme, the
// interface in Bulgarian): by theme.
export async function tooltip3dInEachTheme(app, testId, from, step) {
  const light = await hoverTooltip3d(app, testId, from, step);
  await app.page.mouse.move(1, 1);
  await app.page.getByRole('button', { name: 'Тема' }).click();
  await app.page.getByRole('menuitemradio', { name: '☾ Тъмна' }).click();
  await app.page.waitForFunction(
    (id) => document.querySelector(`[data-testid="${id}"]`).korvaneChart.getOption().backgroundColor === '#1f1f1f',
    testId,
  );
  const dark = await hoverTooltip3d(app, testId, from, step);
  return { light, dark };
}
