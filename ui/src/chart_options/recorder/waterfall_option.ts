// The recorder's 3D waterfall as chart options: the lines of the slices (each drawn from the
// buckets its length on screen needs), the series still to come and the time profile, the axes
// laid out for the box, and the 2D frequency slice of the "View" panel. The texts of the axes and
// the slice are the view's.

import type { ResolvedTheme } from '../../types/measurement';
import { escape_html } from '../../format/html';
import {
  amplitude_label,
  axes3d_layout,
  axis3d_label_style,
  axis3d_split_number,
  whole_number_axis,
  type Axes3d,
  type Axis3dLayout,
} from '../axis3d';
import {
  waterfall_box,
  waterfall_tooltip,
  type WaterfallCamera,
  type WaterfallViewport,
} from '../comparison/waterfall';
import {
  build_time_profile,
  slice_line,
  slice_peak,
  time_profile_points,
  type WaterfallSlice,
} from './waterfall_lines';

/** The names of the axes and the texts of the frequency slice. */
export interface WaterfallTexts {
  frequencyAxis: string;
  timeAxis: string;
  amplitudeAxis: (unit: string) => string;
  slice: string;
  sliceTitle: (frequency: string) => string;
}

/** The colours of the chart's background, texts and split lines in each theme. */
export const WATERFALL_THEME_COLOURS: Record<ResolvedTheme, { background: string; text: string; split: string }> = {
  dark: { background: '#1f1f1f', text: '#dddddd', split: '#454545' },
  light: { background: '#fff', text: '#333333', split: '#dddddd' },
};

const time_axis_max = (totalFrames: number, fs: number) => Math.max(1, Math.ceil(totalFrames / fs));

// Each slice's line for the buckets it was last drawn from: a line drawn again is the same data.
const slice_lines = new WeakMap<WaterfallSlice, { buckets: number; data: [number, number, number][] }>();
function line_of(slice: WaterfallSlice, buckets: number): [number, number, number][] {
  const known = slice_lines.get(slice);
  if (known?.buckets === buckets) return known.data;
  const data = slice_line(slice, buckets);
  slice_lines.set(slice, { buckets, data });
  return data;
}

export const slice_series = (slice: WaterfallSlice | null, index: number, buckets: number) => ({
  type: 'line3D',
  id: `rec-wf-${index}`,
  data: slice ? line_of(slice, buckets) : [],
  lineStyle: { width: 1.5, color: '#328dc7' },
});

// The series after the lines of `slices`: the slices still to come, as empty lines that their
// points are added to, and the time profile.
export const series_after = (slices: WaterfallSlice[], planned: number, selected: number | null, buckets: number) => [
  ...Array.from({ length: Math.max(0, planned - slices.length) }, (_, k) =>
    slice_series(null, slices.length + k, buckets),
  ),
  build_time_profile(slices, selected),
];

// How the axes lay out their steps, labels and names in `viewport`: fewer steps on a smaller box,
// each name clear of its labels (laid out again when the box is resized).
export function waterfall_axes_layout(
  slices: WaterfallSlice[],
  totalFrames: number,
  fs: number,
  theme: ResolvedTheme,
  viewport: WaterfallViewport,
  amplitudeTop: number | undefined,
): Axes3d<Axis3dLayout> {
  const flatSteps = axis3d_split_number(viewport.height, false);
  const timeMax = time_axis_max(totalFrames, fs);
  const timeAxis = whole_number_axis(timeMax, flatSteps);
  const frequencyMax = slices[0]?.raw.at(-1)?.[0] ?? 0;
  const amplitudeMax = amplitudeTop ?? slices.reduce((most, slice) => Math.max(most, slice_peak(slice)), 0);
  return axes3d_layout(
    {
      xAxis3D: { extent: [0, frequencyMax], layout: { min: 0, splitNumber: flatSteps } },
      yAxis3D: {
        extent: [0, timeMax],
        layout: { min: 0, max: timeMax, interval: timeAxis.interval, formatter: timeAxis.formatter },
      },
      zAxis3D: {
        extent: [0, amplitudeMax],
        layout: {
          min: 0,
          max: amplitudeTop ?? null,
          splitNumber: axis3d_split_number(viewport.height, true),
          formatter: amplitude_label,
        },
      },
    },
    WATERFALL_THEME_COLOURS[theme].text,
  );
}

/** The whole option of the chart; `whole`: with the series still to come and the time profile. */
export function waterfall_option(
  slices: WaterfallSlice[],
  totalFrames: number,
  fs: number,
  theme: ResolvedTheme,
  camera: WaterfallCamera,
  selected: number | null,
  viewport: WaterfallViewport,
  planned: number,
  amplitudeTop: number | undefined,
  buckets: number,
  whole: boolean,
  T: WaterfallTexts,
) {
  const colours = WATERFALL_THEME_COLOURS[theme];
  const unit = slices[0]?.unit ?? '';
  const labelStyle = axis3d_label_style(colours.text);
  const layout = waterfall_axes_layout(slices, totalFrames, fs, theme, viewport, amplitudeTop);
  const axis = (name: string, bounds: Record<string, unknown>, laid: Axis3dLayout) => ({
    type: 'value',
    name,
    nameGap: 24,
    axisLine: { lineStyle: { color: colours.text } },
    splitLine: { lineStyle: { color: colours.split } },
    ...bounds,
    ...laid,
    axisLabel: { textStyle: labelStyle, ...laid.axisLabel },
  });
  return {
    backgroundColor: colours.background,
    animation: false,
    tooltip: waterfall_tooltip(theme, (p: { value?: number[] }) => {
      const [f, t, a] = p.value ?? [];
      if (typeof f !== 'number') return '';
      return `${t.toFixed(3)} s · ${f.toFixed(2)} Hz · ${a.toPrecision(5)} ${escape_html(unit)}`;
    }),
    xAxis3D: axis(T.frequencyAxis, { min: 0 }, layout.xAxis3D),
    yAxis3D: axis(T.timeAxis, { min: 0, max: time_axis_max(totalFrames, fs) }, layout.yAxis3D),
    zAxis3D: axis(T.amplitudeAxis(unit), { min: 0, max: amplitudeTop ?? null }, layout.zAxis3D),
    grid3D: { show: true, ...viewport, ...waterfall_box(camera) },
    series: [
      ...slices.map((slice, k) => slice_series(slice, k, buckets)),
      ...(whole ? series_after(slices, planned, selected, buckets) : []),
    ],
  };
}

/** The 2D slice at `frequency`: every slice's amplitude there over time. */
export function slice_option(
  slices: WaterfallSlice[],
  frequency: number,
  totalFrames: number,
  fs: number,
  theme: ResolvedTheme,
  T: WaterfallTexts,
) {
  const unit = escape_html(slices[0]?.unit ?? '');
  const dark = theme === 'dark';
  const split = { lineStyle: { color: dark ? '#454545' : '#e6e6e6' } };
  return {
    animation: false,
    backgroundColor: dark ? '#1f1f1f' : '#ffffff',
    title: {
      text: T.sliceTitle(frequency.toFixed(2)),
      left: 'center',
      textStyle: { fontSize: 13, fontWeight: 'normal' },
    },
    grid: { top: 48, right: 25, bottom: 40, left: 78 },
    tooltip: {
      trigger: 'axis',
      formatter: (params: { value?: number[] }[]) => {
        const v = (Array.isArray(params) ? params[0] : params)?.value;
        return v ? `${v[0].toFixed(3)} s · ${v[1].toPrecision(5)} ${unit}` : '';
      },
    },
    xAxis: { type: 'value', name: T.timeAxis, min: 0, max: time_axis_max(totalFrames, fs), splitLine: split },
    yAxis: { type: 'value', name: T.amplitudeAxis(slices[0]?.unit ?? ''), min: 0, splitLine: split },
    series: [
      {
        type: 'line',
        name: T.slice,
        data: time_profile_points(slices, frequency).map(([, t, a]) => [t, a]),
        symbol: 'circle',
        symbolSize: 4,
        lineStyle: { color: '#e87519', width: 2 },
        itemStyle: { color: '#e87519' },
      },
    ],
  };
}
