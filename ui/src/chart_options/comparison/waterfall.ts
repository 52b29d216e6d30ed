// The 3D waterfall of comparison spectra: its default camera (also the recorder waterfall's), the
// lines drawn (one per spectrum along the "Measurement" axis, decimated with every turning point
// kept) and the options of the 3D chart.

import type { EChartsCoreOption } from 'echarts/core';
import type { ResolvedTheme } from '../../types/measurement';
import { file_html, parts_html } from '../../format/html';
import {
  comparison_label_parts,
  comparison_spectrum_label,
  type LoadedComparisonSpectrum,
} from '../../comparison/comparison_model';
import {
  amplitude_label,
  axes3d_layout,
  axis3d_label_style,
  axis3d_split_number,
  type Axes3d,
  type Axis3dLayout,
} from '../axis3d';
import { frequency_edge_pixels } from '../line3d_geometry';
import { decimate_slice_min_max } from '../decimation';
import { canvas_text } from '../canvas_text';
import { chart_tooltip_style } from '../../settings/theme';

// The room of an axis name from a file's unit beside the 3D box.
const AXIS_NAME_ROOM = 240;

export interface WaterfallCamera {
  alpha: number;
  beta: number;
  distance: number;
  center: [number, number, number];
}

export function default_waterfall_camera(): WaterfallCamera {
  return { alpha: 24, beta: -38, distance: 230, center: [0, 0, 0] };
}

type Point = readonly [number, number];
export type WaterfallPoint = [number, number, number];

/** The points of a line cut to about `limit`, keeping the ends, every turning point and every stride-th point. */
export function decimate_waterfall_line<P extends Point>(points: readonly P[], limit = 6000): P[] {
  const count = points.length;
  if (count <= limit) return points.slice();
  const stride = Math.max(1, Math.ceil(count / Math.max(2, limit)));
  const out: P[] = [points[0]];
  let trend = 0;
  for (let k = 1; k <= count - 2; k++) {
    const before = Math.sign(points[k][1] - points[k - 1][1]);
    const after = Math.sign(points[k + 1][1] - points[k][1]);
    if (before !== after || (after !== 0 && trend !== 0 && after !== trend) || k % stride === 0) out.push(points[k]);
    if (before !== 0) trend = before;
  }
  out.push(points[count - 1]);
  return out;
}

export function waterfall_point_limit(lineCount: number): number {
  return Math.min(6000, Math.max(1000, Math.floor(120000 / Math.max(1, lineCount))));
}

/** Spectrum i (from 1, in selection order) as [frequency, i, amplitude] points. */
export function build_waterfall_lines(spectra: readonly { points: readonly Point[] }[]): WaterfallPoint[][] {
  const limit = waterfall_point_limit(spectra.length);
  return spectra.map((s, i) =>
    decimate_waterfall_line(s.points, limit).map((p) => [p[0], i + 1, p[1]] as WaterfallPoint),
  );
}

// Each spectrum's drawn line, for the number of spectra, its place among them and the buckets it
// was drawn from: the same array while those stay.
const envelope_lines = new WeakMap<object, { limit: number; index: number; buckets: number; line: WaterfallPoint[] }>();

/**
 * The lines the 3D waterfall draws: each spectrum's line of `build_waterfall_lines` as a min–max
 * envelope of `buckets` (about 2 points a pixel of its length on screen, every peak kept).
 */
export function envelope_waterfall_lines(
  spectra: readonly { points: readonly Point[] }[],
  buckets: number,
): WaterfallPoint[][] {
  const limit = waterfall_point_limit(spectra.length);
  return spectra.map((spectrum, i) => {
    const known = envelope_lines.get(spectrum);
    if (known && known.limit === limit && known.index === i && known.buckets === buckets) return known.line;
    const line = decimate_slice_min_max(decimate_waterfall_line(spectrum.points, limit), buckets).map(
      (p) => [p[0], i + 1, p[1]] as WaterfallPoint,
    );
    envelope_lines.set(spectrum, { limit, index: i, buckets, line });
    return line;
  });
}

/** The view control of the 3D waterfalls: the given camera, rotate with the left button, pan with the right. */
function waterfall_view_control(camera: WaterfallCamera): Record<string, unknown> {
  return {
    alpha: camera.alpha,
    beta: camera.beta,
    distance: camera.distance,
    center: [...camera.center],
    autoRotate: false,
    damping: 0,
    minDistance: 60,
    maxDistance: 600,
    rotateSensitivity: 1,
    zoomSensitivity: 1,
    panSensitivity: 1,
    panMouseButton: 'right',
    rotateMouseButton: 'left',
    animation: false,
  };
}

// Seen from the default camera the box is about as wide as the viewport is high, and the axis
// names and labels beside it, at their fixed font size, take about this much more width (px).
const WATERFALL_LABEL_ROOM = 270;
// The least height the box is drawn in (px).
const WATERFALL_LEAST_BAND = 120;

export interface WaterfallViewport {
  left: number;
  top: number;
  width: number;
  height: number;
}

// Seen from the default camera the box with its labels reaches this share of the viewport's
// height further below its middle than above it (the near corner hangs low, the labels below it).
const WATERFALL_LOW_SHARE = 0.11;

/** Where a 3D waterfall draws in a chart of `width` × `height` px: the whole chart, or in a chart
 * too narrow for the box and its labels at that height a band of it across the middle, so that
 * the box shrinks to the width (the camera is the user's and stays as it is); raised by the
 * share that the box hangs low, so that it stands in the middle of the chart. */
export function waterfall_viewport(width: number, height: number): WaterfallViewport {
  const band = Math.max(WATERFALL_LEAST_BAND, Math.floor(width - WATERFALL_LABEL_ROOM));
  const h = !(width > 0) || band >= height ? height : band;
  const top = Math.floor((height - h) / 2) - Math.round(WATERFALL_LOW_SHARE * h);
  return { left: 0, top, width, height: h };
}

/** The box of the 3D waterfalls seen from `camera`: its size, and no effect passes. The 3D layer
 * is cleared with the chart's background, so the box stands on that colour without an environment,
 * which would draw the same pixels again with a pass over the whole view at every frame. */
export const waterfall_box = (camera: WaterfallCamera): Record<string, unknown> => ({
  boxWidth: 150,
  boxDepth: 100,
  boxHeight: 70,
  environment: 'none',
  // The tooltip names the point under the pointer; the axis pointer's lines and labels would be
  // drawn anew, and the scene with them, at every pointer move.
  axisPointer: { show: false },
  temporalSuperSampling: { enable: false },
  postEffect: { enable: false },
  viewControl: waterfall_view_control(camera),
});

// The fewest buckets a line is drawn from, however small its chart.
const LEAST_LINE_BUCKETS = 16;

/**
 * The min–max buckets a waterfall line is drawn from, for about 2 points a pixel of its length on
 * screen: one bucket a device pixel (CSS px × `pixelRatio`) of the box's frequency edge seen from
 * `camera` in the waterfall's viewport of a chart of `width` × `height` CSS px; 16 to `most`.
 */
export function waterfall_line_buckets(
  camera: WaterfallCamera,
  width: number,
  height: number,
  pixelRatio: number,
  most: number,
): number {
  const viewport = waterfall_viewport(width, height);
  const pixels = frequency_edge_pixels(camera, viewport.width, viewport.height) * pixelRatio;
  return Math.max(LEAST_LINE_BUCKETS, Math.min(most, Math.ceil(pixels)));
}

/** Lines drawn from `drawn` buckets are drawn again from `wanted` once their length on screen
 * grew by half or shrank to half. */
export const line_buckets_outgrown = (drawn: number, wanted: number): boolean =>
  wanted > 1.5 * drawn || wanted < drawn / 2;

interface SizedChart {
  getWidth: () => number;
  getHeight: () => number;
  isDisposed: () => boolean;
  setOption: (option: EChartsCoreOption) => void;
}

// The viewport each drawn waterfall has, as text.
const drawnViewports = new WeakMap<SizedChart, string>();

// The layout of each drawn waterfall's axes in a viewport.
const axesLayouts = new WeakMap<SizedChart, (viewport: WaterfallViewport) => EChartsCoreOption>();

/** The viewport for the chart's present size, for the options that draw its waterfall; `axes`
 * lays the waterfall's axes out in a viewport, again when a resize gives it another. */
export function chart_waterfall_viewport(
  chart: SizedChart,
  axes?: (viewport: WaterfallViewport) => EChartsCoreOption,
): WaterfallViewport {
  const viewport = waterfall_viewport(chart.getWidth(), chart.getHeight());
  drawnViewports.set(chart, JSON.stringify(viewport));
  if (axes) axesLayouts.set(chart, axes);
  return viewport;
}

/** After a resize, the viewport of the new size for a chart whose waterfall is drawn (before
 * that, the 3D box has no axes to lay out). */
export function fit_waterfall_viewport(chart: SizedChart | null | undefined): void {
  if (!chart || chart.isDisposed() || !drawnViewports.has(chart)) return;
  const before = drawnViewports.get(chart);
  const viewport = chart_waterfall_viewport(chart);
  if (JSON.stringify(viewport) !== before) chart.setOption({ grid3D: viewport, ...axesLayouts.get(chart)?.(viewport) });
}

/** The tooltip of a 3D waterfall: in the colours of the theme, as the 2D charts' are (the 3D chart
 * has no chart theme), and jumping to the pointer: a sliding one is drawn anew at every frame of
 * its slide. */
export const waterfall_tooltip = <P>(theme: ResolvedTheme, formatter: (p: P) => string) => ({
  ...chart_tooltip_style(theme),
  trigger: 'item',
  transitionDuration: 0,
  formatter,
});

export interface WaterfallInput {
  lines: readonly WaterfallPoint[][];
  spectra: readonly LoadedComparisonSpectrum[];
  theme: ResolvedTheme;
  colourOf: (spectrumId: string) => string;
  camera: WaterfallCamera;
  viewport: WaterfallViewport;
}

export function waterfall_tooltip_html(
  spectrum: LoadedComparisonSpectrum,
  frequency: number,
  amplitude: number,
): string {
  const unit = spectrum.unit ? ` ${file_html(spectrum.unit)}` : '';
  return [
    parts_html(comparison_label_parts(spectrum, spectrum.fileName)),
    `Frequency: <b>${frequency.toFixed(2)}</b> Hz`,
    `Amplitude: <b>${amplitude.toFixed(4)}</b>${unit}`,
  ].join('<br/>');
}

// How the axes lay out their steps, labels and names in `viewport`: fewer steps on a smaller box,
// each name clear of its labels (laid out again when the box is resized).
function waterfall_axes_layout(
  lines: readonly WaterfallPoint[][],
  count: number,
  theme: ResolvedTheme,
  viewport: WaterfallViewport,
): Axes3d<Axis3dLayout> {
  let frequencyMax = 0;
  let amplitudeMax = 0;
  for (const line of lines)
    for (const [f, , a] of line) {
      if (f > frequencyMax) frequencyMax = f;
      if (a > amplitudeMax) amplitudeMax = a;
    }
  const measurementLabel = (v: number) => (Number.isInteger(v) && v >= 1 && v <= count ? String(v) : '');
  return axes3d_layout(
    {
      xAxis3D: {
        extent: [0, frequencyMax],
        layout: { min: 0, splitNumber: axis3d_split_number(viewport.height, false) },
      },
      yAxis3D: {
        extent: [0, count],
        layout: { min: 0, max: Math.max(2, count + 1), interval: 1, formatter: measurementLabel },
      },
      zAxis3D: {
        extent: [0, amplitudeMax],
        layout: { splitNumber: axis3d_split_number(viewport.height, true), formatter: amplitude_label },
      },
    },
    theme === 'dark' ? '#ddd' : '#333',
  );
}

/** The waterfall's axes laid out in `viewport`, for a resize of the chart that draws `input`. */
export const waterfall_axes = (input: Omit<WaterfallInput, 'viewport'>) => (viewport: WaterfallViewport) =>
  waterfall_axes_layout(input.lines, input.spectra.length, input.theme, viewport);

export function waterfall_option(input: WaterfallInput): EChartsCoreOption {
  const dark = input.theme === 'dark';
  const text = dark ? '#ddd' : '#333';
  const gridLine = dark ? '#454545' : '#ddd';
  const background = dark ? '#1f1f1f' : '#fff';
  const n = input.spectra.length;
  const labelStyle = axis3d_label_style(text);
  const layout = waterfall_axes_layout(input.lines, n, input.theme, input.viewport);
  const axis = (laid: Axis3dLayout) => ({
    type: 'value',
    nameGap: 24,
    axisLine: { lineStyle: { color: text } },
    axisTick: { lineStyle: { color: text } },
    splitLine: { lineStyle: { color: gridLine } },
    ...laid,
    axisLabel: { textStyle: labelStyle, ...laid.axisLabel },
  });
  const firstUnit = input.spectra[0]?.unit ?? null;
  return {
    animation: false,
    backgroundColor: background,
    tooltip: waterfall_tooltip(input.theme, (p: { seriesIndex?: number; value?: unknown }) => {
      const s = input.spectra[p.seriesIndex ?? -1];
      const v = p.value as number[] | undefined;
      return s && Array.isArray(v) ? waterfall_tooltip_html(s, v[0], v[2]) : '';
    }),
    xAxis3D: { ...axis(layout.xAxis3D), name: 'Frequency (Hz)', min: 0 },
    yAxis3D: {
      ...axis(layout.yAxis3D),
      name: 'Measurement',
      min: 0,
      max: Math.max(2, n + 1),
      axisTick: { show: true, interval: 0, lineStyle: { color: text } },
      splitLine: { show: true, interval: 0, lineStyle: { color: gridLine } },
      axisLabel: { textStyle: labelStyle, interval: 0, ...layout.yAxis3D.axisLabel },
    },
    zAxis3D: {
      ...axis(layout.zAxis3D),
      name: firstUnit ? canvas_text(['Amplitude (', { file: firstUnit }, ')'], AXIS_NAME_ROOM) : 'Amplitude',
    },
    grid3D: {
      ...input.viewport,
      ...waterfall_box(input.camera),
      axisLine: { lineStyle: { color: text } },
      splitLine: { lineStyle: { color: gridLine } },
    },
    series: input.lines.map((line, i) => {
      const s = input.spectra[i];
      const colour = input.colourOf(s.spectrumId);
      return {
        type: 'line3D',
        id: s.spectrumId,
        name: comparison_spectrum_label(s, s.fileName),
        coordinateSystem: 'cartesian3D',
        data: line,
        animation: false,
        lineStyle: { width: 1.5, color: colour },
      };
    }),
  };
}
