// The 3D pipeline made ready ahead of a 3D view's first drawing: the 3D parts loaded, then a
// waterfall of a few short lines drawn out of sight (its box, axes and labels, thin lines and a
// thick one, new data for some of them), which compiles the programs a waterfall
// draws with (the graphics driver keeps them for the contexts made after) and runs the drawing
// code a waterfall runs; it has the window's size, as a view's chart has at most: the first chart
// of a size draws its first frames slower than those after it. Its chart and context are then let
// go, as a 3D view lets its own go (`open_gl_chart`). Each step waits for a moment the page is
// idle. Once per page; a failure is left for the first 3D view to meet and report.

import { check_webgl, load_gl } from './gl_loader';
import { open_gl_chart, type GlChartInBox } from './use_gl_chart';
import { default_waterfall_camera, waterfall_box } from '../chart_options/comparison/waterfall';

// A moment the page is idle: where the browser says, one of its idle periods of their whole
// length (no frame to draw soon), or the first after 3 s; else the time right after a frame that
// followed the one before within two frames' time (nothing long running), after a pause; on a
// busy page, after half a second of frames.
const WHOLE_IDLE_MS = 45;
const idle = () =>
  new Promise<void>((resolve) => {
    if (typeof requestIdleCallback === 'function') {
      const until = performance.now() + 3000;
      const ask = () =>
        requestIdleCallback(
          (period) => (period.timeRemaining() >= WHOLE_IDLE_MS || performance.now() > until ? resolve() : ask()),
          { timeout: 3000 },
        );
      ask();
      return;
    }
    let last = 0;
    let frames = 0;
    const look = (time: number) => {
      if ((last && time - last < 34) || ++frames > 30) setTimeout(resolve, 0);
      else {
        last = time;
        requestAnimationFrame(look);
      }
    };
    setTimeout(() => requestAnimationFrame(look), 100);
  });

const axis = (name: string) => ({
  type: 'value',
  name,
  nameGap: 24,
  nameTextStyle: { fontSize: 12, color: '#333' },
  axisLabel: { textStyle: { fontSize: 11, color: '#333' } },
  axisLine: { lineStyle: { color: '#333' } },
  splitLine: { lineStyle: { color: '#ddd' } },
  min: 0,
});
// A waterfall's worth of lines (the drawing code warms to what it runs many times), 32 points each.
const LINES = 24;
const line = (id: number, width: number, z: number) => ({
  type: 'line3D',
  id: `warm-${id}`,
  data: Array.from({ length: 32 }, (_, x) => [x, id, x % 2 ? z : 0]),
  lineStyle: { width, color: '#328dc7' },
});
const WARM_GRID = {
  backgroundColor: '#fff',
  animation: false,
  tooltip: {},
  xAxis3D: axis('x'),
  yAxis3D: { ...axis('y'), max: LINES },
  zAxis3D: { ...axis('z'), max: 4 },
  grid3D: waterfall_box(default_waterfall_camera()),
  series: [line(0, 1.5, 1)],
};

let warming: Promise<void> | null = null;

/** Readies the 3D pipeline in the page's idle time (once per page); resolves when it is done. */
export function warm_gl(): Promise<void> {
  warming ??= warm().catch(() => undefined);
  return warming;
}

async function warm(): Promise<void> {
  await idle();
  const parts = await load_gl();
  await idle();
  check_webgl('WebGL');
  const box = document.createElement('div');
  box.style.cssText = `position: fixed; left: -10000px; top: 0; width: ${innerWidth}px; height: ${innerHeight}px;`;
  document.body.append(box);
  // The box and one line (the programs are compiled as they first draw), the other lines, new
  // data for some: each at an idle moment of its own, each drawn at once.
  let gl: GlChartInBox | null = null;
  try {
    gl = open_gl_chart(box);
    const { chart } = gl;
    // None of the page's charts: not reachable from its box.
    Reflect.deleteProperty(box, 'korvaneChart');
    chart.setOption(WARM_GRID);
    await idle();
    chart.setOption({ series: Array.from({ length: LINES }, (_, k) => line(k, k === LINES - 1 ? 5 : 1.5, 1)) });
    await idle();
    parts.set_lines_data(
      chart,
      Array.from({ length: LINES / 2 }, (_, k) => ({ id: `warm-${k}`, data: line(k, 1.5, 2).data })),
    );
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  } finally {
    gl?.close();
    box.remove();
  }
}
