// The 2D comparison chart's model: the frequency range, the zoom window, the nearest point of a
// spectrum to the cursor, the cursor's tooltip text and graphics, and the chart options.

import type { EChartsCoreOption } from 'echarts/core';
import type { Locale } from '../../locales/types';
import type { ResolvedTheme } from '../../types/measurement';
import { file_html, parts_html } from '../../format/html';
import { chart_toolbox_features } from '../toolbox';
import { canvas_text } from '../canvas_text';
import type { TextPart } from '../../format/file_text';
import {
  comparison_label_parts,
  comparison_spectrum_label,
  type ComparisonZoom,
  type LoadedComparisonSpectrum,
} from '../../comparison/comparison_model';
import { place_box, type Place } from '../placement';

type Point = readonly [number, number];

export const CURSOR_LINE_ID = 'comparison-persistent-cursor-line';
export const CURSOR_POINT_ID = 'comparison-persistent-cursor-point:';
export const FALLBACK_SERIES_COLOUR = '#5470c6';

export function spectrum_frequency_extent(spectrum: { fmax: number | null; points: readonly Point[] }): number {
  if (typeof spectrum.fmax === 'number' && Number.isFinite(spectrum.fmax)) return spectrum.fmax;
  let largest = -Infinity;
  for (const p of spectrum.points) if (Number.isFinite(p[0]) && p[0] > largest) largest = p[0];
  return largest === -Infinity ? 0 : largest;
}

/** The whole number at or above the largest frequency extent of the spectra (0 without spectra). */
export function comparison_x_max(spectra: readonly { fmax: number | null; points: readonly Point[] }[]): number {
  if (spectra.length === 0) return 0;
  return Math.ceil(spectra.reduce((max, s) => Math.max(max, spectrum_frequency_extent(s)), -Infinity));
}

/** The window bounded to 0 … xMax; none for the whole range or a window outside it. */
export function clamp_comparison_zoom(zoom: ComparisonZoom | null, xMax: number): ComparisonZoom | null {
  if (!zoom || !Number.isFinite(xMax) || xMax <= 0) return null;
  const start = Math.max(0, zoom.startValue);
  const end = Math.min(xMax, zoom.endValue);
  if (!Number.isFinite(start) || !Number.isFinite(end) || start >= xMax || end <= 0 || end <= start) return null;
  if (start === 0 && end === xMax) return null;
  return { startValue: start, endValue: end };
}

export function same_zoom(a: ComparisonZoom | null, b: ComparisonZoom | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return Math.abs(a.startValue - b.startValue) <= 1e-9 && Math.abs(a.endValue - b.endValue) <= 1e-9;
}

/** Of the two points around the frequency, the nearer (the lower on a tie); none outside the points. */
export function nearest_spectrum_point(points: readonly Point[], frequency: number): Point | null {
  const n = points.length;
  if (n === 0 || !(frequency >= points[0][0]) || !(frequency <= points[n - 1][0])) return null;
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (points[mid][0] < frequency) lo = mid + 1;
    else hi = mid;
  }
  if (lo === 0) return points[0];
  const before = points[lo - 1];
  const after = points[lo];
  return frequency - before[0] <= after[0] - frequency ? before : after;
}

export interface ChartColours {
  text: string;
  axisLabel: string;
  grid: string;
  axisLine: string;
  background: string;
  cursorLine: string;
  cursorPointStroke: string;
}

export function comparison_chart_colours(theme: ResolvedTheme): ChartColours {
  return theme === 'dark'
    ? {
        text: '#e8e8e8',
        axisLabel: '#b7b7b7',
        grid: '#3b3b3b',
        axisLine: '#777777',
        background: '#1f1f1f',
        cursorLine: '#b8b8b8',
        cursorPointStroke: '#1f1f1f',
      }
    : {
        text: '#333333',
        axisLabel: '#666666',
        grid: '#e8e8e8',
        axisLine: '#999999',
        background: '#ffffff',
        cursorLine: '#555555',
        cursorPointStroke: '#ffffff',
      };
}

/** The y axis name: the first spectrum's quantity and unit as the file names them. */
export function comparison_y_axis_name(
  spectra: readonly LoadedComparisonSpectrum[],
  amplitudeText: string,
): TextPart[] {
  const first = spectra[0];
  const quantity = first?.quantity ?? null;
  const unit = first?.unit ?? null;
  if (quantity !== null && unit !== null) return [{ file: quantity }, ' (', { file: unit }, ')'];
  const one = quantity ?? unit;
  return one !== null ? [{ file: one }] : [amplitudeText];
}

// The room of the y axis name along the axis: the plot's height in the smallest window.
const Y_NAME_ROOM = 280;

const swatch = (colour: string) =>
  `<span style="display:inline-block;margin-right:5px;border-radius:5px;width:10px;height:10px;background-color:${colour};"></span>`;

/** The cursor's tooltip: the frequency, then each spectrum's amplitude at its nearest point. */
export function comparison_tooltip_html(
  frequencyText: string,
  cursorFrequency: number | null,
  spectra: readonly LoadedComparisonSpectrum[],
  colourOf: (spectrumId: string) => string,
): string {
  const finite = typeof cursorFrequency === 'number' && Number.isFinite(cursorFrequency);
  const lines = [finite ? `${frequencyText}: <b>${cursorFrequency.toFixed(4)}</b> Hz` : `${frequencyText} (Hz)`];
  if (finite) {
    for (const s of spectra) {
      const p = nearest_spectrum_point(s.points, cursorFrequency);
      if (!p) continue;
      const unit = s.unit ? ` ${file_html(s.unit)}` : '';
      lines.push(
        `${swatch(colourOf(s.spectrumId))}${parts_html(comparison_label_parts(s, s.fileName))}: <b>${p[1].toFixed(4)}</b>${unit}`,
      );
    }
  }
  return lines.join('<br/>');
}

export interface CursorPoint {
  spectrumId: string;
  point: Point;
}

/** The spectrum points that the cursor at a frequency reads, in spectrum order. */
export function cursor_points(spectra: readonly LoadedComparisonSpectrum[], frequency: number): CursorPoint[] {
  const out: CursorPoint[] = [];
  for (const s of spectra) {
    const point = nearest_spectrum_point(s.points, frequency);
    if (point) out.push({ spectrumId: s.spectrumId, point });
  }
  return out;
}

/**
 * The frequency the cursor moves to for a pointer at (x, y): of each spectrum's nearest point to
 * the pointer's frequency, the one nearest to the pointer in pixels (the first on a tie).
 */
export function pick_cursor_frequency(
  spectra: readonly LoadedComparisonSpectrum[],
  pointer: readonly [number, number],
  frequency: number,
  toPixel: (point: Point) => readonly [number, number] | null,
): number | null {
  let best: number | null = null;
  let bestDistance = Infinity;
  for (const { point } of cursor_points(spectra, frequency)) {
    const px = toPixel(point);
    if (!px || !Number.isFinite(px[0]) || !Number.isFinite(px[1])) continue;
    const d = (px[0] - pointer[0]) ** 2 + (px[1] - pointer[1]) ** 2;
    if (d < bestDistance) {
      bestDistance = d;
      best = point[0];
    }
  }
  return best;
}

/** Whether a cursor frequency lies within the shown window (the clamped zoom, else 0 … xMax). */
export function cursor_visible(frequency: number, zoom: ComparisonZoom | null, xMax: number): boolean {
  const window = clamp_comparison_zoom(zoom, xMax) ?? { startValue: 0, endValue: xMax };
  return frequency >= window.startValue && frequency <= window.endValue;
}

const columnCache = new WeakMap<readonly Point[], { x: number[]; y: number[] }>();

/** The frequencies and amplitudes of a spectrum as two columns (made once per point list). */
export function spectrum_columns(points: readonly Point[]): { x: number[]; y: number[] } {
  let columns = columnCache.get(points);
  if (!columns) {
    const x = new Array<number>(points.length);
    const y = new Array<number>(points.length);
    for (let i = 0; i < points.length; i++) {
      x[i] = points[i][0];
      y[i] = points[i][1];
    }
    columns = { x, y };
    columnCache.set(points, columns);
  }
  return columns;
}

export interface ComparisonChartInput {
  spectra: readonly LoadedComparisonSpectrum[];
  colourOf: (spectrumId: string) => string;
  theme: ResolvedTheme;
  chartLabels: Locale['chart'];
  xMax: number;
  zoom: ComparisonZoom | null;
  onCopy: () => void;
  onSave: () => void;
}

export function comparison_chart_option(input: ComparisonChartInput): EChartsCoreOption {
  const c = comparison_chart_colours(input.theme);
  const t = input.chartLabels;
  const window = clamp_comparison_zoom(input.zoom, input.xMax) ?? { startValue: 0, endValue: input.xMax };
  const axisCommon = {
    nameLocation: 'middle',
    nameTextStyle: { color: c.text },
    axisLabel: { color: c.axisLabel },
    axisLine: { lineStyle: { color: c.axisLine } },
    axisTick: { lineStyle: { color: c.axisLine } },
    splitLine: { lineStyle: { color: c.grid } },
  };
  return {
    animation: false,
    backgroundColor: c.background,
    textStyle: { color: c.text },
    // Axis labels stay inside the margins.
    grid: { left: 72, right: 24, top: 42, bottom: 72, outerBoundsMode: 'same', outerBoundsContain: 'axisLabel' },
    xAxis: {
      type: 'value',
      min: 0,
      max: input.xMax > 0 ? input.xMax : undefined,
      name: `${t.frequency} (Hz)`,
      nameGap: 42,
      ...axisCommon,
    },
    yAxis: {
      type: 'value',
      name: canvas_text(comparison_y_axis_name(input.spectra, t.amplitude), Y_NAME_ROOM),
      nameGap: 54,
      ...axisCommon,
    },
    dataZoom: [
      {
        type: 'inside',
        id: 'inside',
        xAxisIndex: 0,
        filterMode: 'none',
        startValue: window.startValue,
        endValue: window.endValue,
      },
      {
        type: 'slider',
        id: 'slider',
        xAxisIndex: 0,
        filterMode: 'none',
        height: 24,
        bottom: 8,
        startValue: window.startValue,
        endValue: window.endValue,
      },
    ],
    // The cursor's own tooltip is shown over the chart; the library's is never used.
    tooltip: { show: false },
    toolbox: { top: 2, right: 8, feature: chart_toolbox_features(t, input.onCopy, input.onSave) },
    // Points go to the library as plain columns: no per-point arrays for it to walk.
    dataset: input.spectra.map((s) => ({
      id: s.spectrumId,
      dimensions: ['x', 'y'],
      source: spectrum_columns(s.points),
    })),
    series: input.spectra.map((s, i) => {
      const colour = input.colourOf(s.spectrumId);
      return {
        type: 'line',
        id: s.spectrumId,
        name: comparison_spectrum_label(s, s.fileName),
        datasetIndex: i,
        encode: { x: 'x', y: 'y' },
        showSymbol: false,
        symbol: 'none',
        animation: false,
        color: colour,
        lineStyle: { width: 1.3, color: colour },
        emphasis: { disabled: true },
        // Long series are drawn thinned to the min and max of each pixel bucket.
        sampling: s.points.length >= 2000 ? 'minmax' : undefined,
      };
    }),
  };
}

export interface PlotRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface CursorGraphic {
  type: 'line' | 'circle';
  id: string;
  silent: true;
  z: number;
  shape: Record<string, number>;
  style: { stroke: string; lineWidth: number; fill?: string };
}

/** The cursor graphics: the vertical line over the plot and one circle per spectrum read. */
export function cursor_graphics(
  rect: PlotRect,
  cursorX: number,
  points: readonly (CursorPoint & { pixel: readonly [number, number] | null })[],
  colourOf: (spectrumId: string) => string | undefined,
  theme: ResolvedTheme,
): CursorGraphic[] {
  const c = comparison_chart_colours(theme);
  const elements: CursorGraphic[] = [
    {
      type: 'line',
      id: CURSOR_LINE_ID,
      silent: true,
      z: 100,
      shape: { x1: cursorX, y1: rect.y, x2: cursorX, y2: rect.y + rect.height },
      style: { stroke: c.cursorLine, lineWidth: 1 },
    },
  ];
  for (const p of points) {
    if (!p.pixel || !Number.isFinite(p.pixel[0]) || !Number.isFinite(p.pixel[1])) continue;
    elements.push({
      type: 'circle',
      id: CURSOR_POINT_ID + p.spectrumId,
      silent: true,
      z: 101,
      shape: { cx: p.pixel[0], cy: p.pixel[1], r: 4 },
      style: { fill: colourOf(p.spectrumId) ?? FALLBACK_SERIES_COLOUR, stroke: c.cursorPointStroke, lineWidth: 1 },
    });
  }
  return elements;
}

/**
 * Where the cursor tooltip goes in a box: right of the cursor, or left of it when it would not
 * fit, vertically centred on `middle`, kept inside the box (the page's placement rule).
 */
export function tooltip_position(
  x: number,
  middle: number,
  width: number,
  height: number,
  boxWidth: number,
  boxHeight: number,
): Place {
  return place_box(
    x,
    middle - height / 2,
    width,
    height,
    { left: 0, top: 0, right: boxWidth, bottom: boxHeight },
    { x: 14, y: 0 },
  );
}
