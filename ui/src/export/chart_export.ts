// What an exported chart image shows and at which size: built from the chart's own model, not
// from the chart on screen, so that it is the same whatever the window, theme or pointer do.
// The image is always drawn in the light chart theme (texts, axes, grid and line colours) on
// white, without toolbox, zoom slider, cursor, relative-cursor reference or tooltip; it shows the series, markers and zoom window of the screen, and a legend
// (under the plot, in the room of the slider) when it draws several lines.

import type { EChartsCoreOption } from 'echarts/core';
import type { Locale } from '../locales/types';
import { build_chart_model, type ChartModelInput } from '../chart_options/chart_model';
import { OVERLAY_GRID } from '../chart_options/layout';
import { comparison_chart_option } from '../chart_options/comparison/comparison_chart';
import {
  comparison_label_parts,
  comparison_spectrum_label,
  type ComparisonZoom,
  type LoadedComparisonSpectrum,
} from '../comparison/comparison_model';
import { canvas_text } from '../chart_options/canvas_text';
import type { TextPart } from '../format/file_text';

export const EXPORT_BACKGROUND = '#ffffff';

/** The layout size of an image in CSS pixels and the pixel ratio it is drawn at. */
export interface ImageSize {
  width: number;
  height: number;
  pixelRatio: number;
}

/** The least layout size of a saved or copied image. */
export const MIN_IMAGE = { width: 1200, height: 600 } as const;

/** A saved or copied image: the chart's size on screen, at least MIN_IMAGE, at pixel ratio 2. */
export function image_size(screen: { width: number; height: number }): ImageSize {
  return {
    width: Math.max(MIN_IMAGE.width, Math.round(screen.width)),
    height: Math.max(MIN_IMAGE.height, Math.round(screen.height)),
    pixelRatio: 2,
  };
}

/**
 * The chart of the PDF report: laid out at the proportions of the report's image box (inside its
 * frame) and drawn at about 300 dpi there, 2200 × 965 pixels, with 12 px texts at about 7 pt.
 */
export const REPORT_IMAGE: ImageSize = { width: 880, height: 386, pixelRatio: 2.5 };

/** A measurement chart to export: its model's inputs and the zoom window of the screen (percent of the x range). */
export interface MeasurementChartExport {
  kind: 'measurement';
  input: Omit<ChartModelInput, 'onCopy' | 'onSave'>;
  zoom: { start: number; end: number };
}

/** The comparison chart to export: its spectra with their colours, and the zoom window held by the page. */
export interface ComparisonChartExport {
  kind: 'comparison';
  spectra: LoadedComparisonSpectrum[];
  colours: Record<string, string>;
  chartLabels: Locale['chart'];
  xMax: number;
  zoom: ComparisonZoom | null;
}

export type ChartExport = MeasurementChartExport | ComparisonChartExport;

// The room of the zoom slider below the plot, which an image has no slider in.
const SLIDER_ROOM = 30;
const LEGEND_BOTTOM = 6;
const LEGEND_GAP = 6;
const LEGEND_ITEM_WIDTH = 24;
/** The height of one row of the legend, taken before the legend has been measured. */
export const LEGEND_ROW = 16;

/** The names of the lines a legend tells apart, with the parts they are made of: none when there is only one. */
function legend_entries(request: ChartExport): { name: string; parts: TextPart[] }[] {
  const entries =
    request.kind === 'measurement'
      ? visible_indices(request.input).map((i) => {
          const name = request.input.channels[i].name;
          return { name, parts: [{ file: name }] };
        })
      : request.spectra.map((s) => ({
          name: comparison_spectrum_label(s, s.fileName),
          parts: comparison_label_parts(s, s.fileName),
        }));
  return entries.length > 1 ? entries : [];
}

/** The names of the lines a legend tells apart: none when there is only one. */
export function legend_names(request: ChartExport): string[] {
  return legend_entries(request).map((e) => e.name);
}

function visible_indices(input: MeasurementChartExport['input']): number[] {
  const ids = new Set(input.visibleIds);
  const visible = input.channels.map((c, i) => (ids.has(c.id) ? i : -1)).filter((i) => i >= 0);
  return visible.length > 0 ? visible : input.channels.map((_, i) => i);
}

const noop = () => {};

/**
 * The option of an exported chart of the given layout size, keeping `legendHeight` px under the
 * plot for its legend (0 without one).
 */
export function export_chart_option(
  request: ChartExport,
  size: { width: number; height: number },
  legendHeight: number,
): EChartsCoreOption {
  const entries = legend_entries(request);
  const names = entries.map((e) => e.name);
  const legendRoom = names.length > 0 ? legendHeight + LEGEND_BOTTOM + LEGEND_GAP : 0;
  // Each name isolated from the others and cut to one line of the legend.
  const itemRoom = size.width - 60 - LEGEND_ITEM_WIDTH - 10;
  const shown = new Map(entries.map((e) => [e.name, canvas_text(e.parts, itemRoom)]));
  const legend =
    names.length > 0
      ? {
          show: true,
          type: 'plain',
          bottom: LEGEND_BOTTOM,
          left: 'center',
          width: size.width - 60,
          itemGap: 18,
          itemWidth: LEGEND_ITEM_WIDTH,
          itemHeight: 10,
          selectedMode: false,
          data: names,
          formatter: (name: string) => shown.get(name) ?? name,
        }
      : { show: false };
  const common = { backgroundColor: EXPORT_BACKGROUND, animation: false, tooltip: { show: false }, legend };

  if (request.kind === 'measurement') {
    const input: ChartModelInput = {
      ...request.input,
      // The light theme's line colours too (the user's own colours stay as chosen).
      theme: 'light',
      relativeReference: null,
      // Every point drawn, not the screen's display series.
      xInView: undefined,
      // Stacked plot areas are laid out from the top: a taller box brings the last one down to
      // the image's lower margin.
      boxHeight: size.height + SLIDER_ROOM - legendRoom,
      boxWidth: size.width,
      onCopy: noop,
      onSave: noop,
    };
    const model = build_chart_model(input);
    const {
      toolbox: _toolbox,
      axisPointer: _pointer,
      dataZoom,
      grid,
      ...rest
    } = model.option as Record<string, unknown>;
    const zoomAxes = (dataZoom as { xAxisIndex: number[] }[])[0].xAxisIndex;
    const grids = grid as Record<string, unknown>[];
    return {
      ...rest,
      ...common,
      grid: model.stacked
        ? grids
        : grids.map((g) => ({ ...g, bottom: OVERLAY_GRID.bottom - SLIDER_ROOM + legendRoom })),
      dataZoom: [{ type: 'inside', xAxisIndex: zoomAxes, start: request.zoom.start, end: request.zoom.end }],
    };
  }

  const option = comparison_chart_option({
    spectra: request.spectra,
    colourOf: (id) => request.colours[id],
    theme: 'light',
    chartLabels: request.chartLabels,
    xMax: request.xMax,
    zoom: request.zoom,
    onCopy: noop,
    onSave: noop,
  }) as Record<string, unknown>;
  const { toolbox: _toolbox, dataZoom, grid, ...rest } = option;
  return {
    ...rest,
    ...common,
    grid: { ...(grid as object), bottom: (grid as { bottom: number }).bottom - SLIDER_ROOM + legendRoom },
    dataZoom: [(dataZoom as object[])[0]],
  };
}
