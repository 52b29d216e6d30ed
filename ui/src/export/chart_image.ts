// Chart images: drawn by the export worker from the chart's own model (export/chart_export.ts),
// never read off the chart on screen; copied to the clipboard as "image/png" or saved through
// the save dialog and save_chart_image. A chart on screen registers how its export is built, so
// that other parts of the page (the report) can export it too.

import type { ECharts } from 'echarts/core';
import { backend, save_path } from '../app/backend';
import { run_export } from './exports';
import type { ChartExport, ImageSize } from './chart_export';
import type { XRange } from '../chart_options/decimation';

const exports = new WeakMap<ECharts, () => ChartExport>();

/** Registers how the export of a chart on screen is built. */
export function register_chart_export(chart: ECharts, build: () => ChartExport): void {
  exports.set(chart, build);
}

/** The export of a live chart, or null for a chart that has gone or registered none. */
export function chart_export_of(chart: Pick<ECharts, 'isDisposed'> | undefined): ChartExport | null {
  if (!chart || chart.isDisposed()) return null;
  return exports.get(chart as ECharts)?.() ?? null;
}

interface ZoomModel {
  getPercentRange?: () => [number, number];
  getAxisProxy?: (dim: string, axisIndex: number) => { getWindow(): { value: number[] } } | undefined;
}

function first_zoom(chart: ECharts): ZoomModel | undefined {
  const model = (
    chart as unknown as { getModel(): { getComponent(type: string, index: number): ZoomModel | undefined } }
  ).getModel();
  return model.getComponent('dataZoom', 0);
}

/** The x window of a chart's first zoom component, in percent of the axis range. */
export function zoom_percent(chart: ECharts): { start: number; end: number } {
  const range = first_zoom(chart)?.getPercentRange?.();
  return range && range.every(Number.isFinite) ? { start: range[0], end: range[1] } : { start: 0, end: 100 };
}

/**
 * The x range in view on each of the `axes` that the first zoom component moves, by x axis index;
 * none where the whole axis is in view.
 */
export function x_in_view(chart: ECharts, axes: readonly number[]): (XRange | null)[] {
  const zoom = first_zoom(chart);
  const whole = zoom_percent(chart);
  const out: (XRange | null)[] = [];
  for (const i of axes) {
    const value = whole.start > 0 || whole.end < 100 ? zoom?.getAxisProxy?.('x', i)?.getWindow().value : undefined;
    while (out.length <= i) out.push(null);
    if (value && value.length === 2 && value.every(Number.isFinite)) out[i] = [value[0], value[1]];
  }
  return out;
}

/**
 * Copies the image to the clipboard. The clipboard is written at once (in the click that asked
 * for it, as the web view requires) with the image that the worker is drawing.
 */
export async function copy_chart_image(chart: ChartExport, size: ImageSize, unavailableMessage: string): Promise<void> {
  const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
  if (!clipboard || typeof clipboard.write !== 'function' || typeof ClipboardItem === 'undefined') {
    throw new Error(unavailableMessage);
  }
  const image = run_export({ kind: 'image', chart, size }).then(
    (png) => new Blob([png as BlobPart], { type: 'image/png' }),
  );
  const written = clipboard.write([new ClipboardItem({ 'image/png': image })]);
  try {
    await image;
  } catch (error) {
    written.catch(() => {});
    throw error;
  }
  await written;
}

/** Returns false when the user cancels the dialog; `source` is the file the chart shows. */
export async function save_chart_image_file(
  chart: ChartExport,
  size: ImageSize,
  defaultName: string,
  filterName: string,
  source: string | null,
): Promise<boolean> {
  const path = await backend().saveDialog({
    defaultPath: save_path(defaultName, source),
    filters: [{ name: filterName, extensions: ['png'] }],
  });
  if (!path) return false;
  await backend().writeFile('save_chart_image', await run_export({ kind: 'image-file', chart, size, filePath: path }));
  return true;
}
