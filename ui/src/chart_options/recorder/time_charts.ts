// Options of the recorder's two time charts: the overview of the whole recording (signal and the
// RPM trend on a right axis; the current block is marked over it by BlockMarks) and the waveform
// of the current block, with the ranges of their axes. The texts of the series are the view's.

import { fixed_trimmed, group_bg } from '../../format/number_format';
import { escape_html } from '../../format/html';
import { rpm_axis_range, signal_axis_range } from '../axis_ranges';
import { AMPLITUDE_AXIS_UNIT, least_span_axis } from '../least_span';
import type { TimePoint } from '../decimation';
import type { RpmResult } from '../../types/recorder';
import { AXIS_LABEL_COLOUR, FAINT_SPLIT_LINE, KEEP_MARGINS } from '../recorder_style';

export const SIGNAL_COLOUR = '#3e91cb';
export const RPM_COLOUR = '#d18b24';
export const BLOCK_MARK_COLOUR = '#e49d2e';
export const BLOCK_BAND_FILL = 'rgba(228,157,46,0.09)';

/** An overview point, or null where the line breaks between two windows. */
export type OverviewPoint = TimePoint | null;

/** The name of the signal series, as the tooltips write it. */
export interface TimeChartTexts {
  signal: string;
}

interface TipParam {
  marker?: string;
  seriesName?: string;
  value?: unknown;
  axisValue?: number;
}

const two_decimals = (v: number) => fixed_trimmed(v, 2);

function time_tooltip(T: TimeChartTexts, params: TipParam | TipParam[]): string {
  const list = Array.isArray(params) ? params : [params];
  const time = list[0]?.axisValue;
  const lines = [`${typeof time === 'number' ? time.toFixed(3) : '—'} s`];
  for (const p of list) {
    const value = Array.isArray(p.value) ? p.value[1] : p.value;
    if (typeof value !== 'number' || !Number.isFinite(value)) continue;
    const name = p.seriesName || T.signal;
    const text = name === 'RPM' ? `${group_bg(Math.round(value))} RPM` : value.toFixed(3);
    lines.push(`${p.marker ?? ''}${escape_html(name)}: ${text}`);
  }
  return lines.join('<br/>');
}

function time_chart_base(T: TimeChartTexts, min: number, max: number) {
  return {
    animation: false,
    backgroundColor: 'transparent',
    tooltip: { trigger: 'axis', formatter: (params: TipParam | TipParam[]) => time_tooltip(T, params) },
    xAxis: {
      type: 'value',
      name: 's',
      nameLocation: 'end',
      min,
      max,
      axisLabel: { color: AXIS_LABEL_COLOUR, formatter: two_decimals },
      nameTextStyle: { color: AXIS_LABEL_COLOUR },
      splitLine: { show: true, ...FAINT_SPLIT_LINE },
    },
  };
}

// Ticks only at the two ends of a fixed range.
const end_ticks = (r: { min: number; max: number }) => ({
  min: r.min,
  max: r.max,
  interval: r.max - r.min > 0 ? r.max - r.min : undefined,
});

// The room of the RPM axis' labels right of the plot (px): 8 from the axis, five digits.
const RPM_LABELS_ROOM = 44;

/** The overview's plot area: its distances from the chart's sides, px. */
export const overview_grid = (hasTacho: boolean) => ({
  top: 18,
  right: hasTacho ? 65 : 28,
  bottom: 35,
  left: 56,
  ...KEEP_MARGINS,
});

/**
 * The overview: the signal as one line through its points (one read, or the sampled windows each
 * reduced to a few points), broken at each gap point between two windows, never bridged nor
 * thinned by the chart; the RPM trend on a right axis with a tachometer.
 */
export function overview_option(args: {
  points: OverviewPoint[];
  duration: number;
  hasTacho: boolean;
  rpm: RpmResult | null;
  texts: TimeChartTexts;
}): Record<string, unknown> {
  const { points, hasTacho, rpm, texts: T } = args;
  const signal = signal_axis_range(points.map((p) => (p ? p[1] : null)));
  const rpmPoints = hasTacho && rpm ? rpm.points.map((p) => [p.timeSeconds, p.rpm ?? null]) : [];
  const rpmRange = rpm_axis_range(rpmPoints.map((p) => p[1] as number | null));
  const series: Record<string, unknown>[] = [
    {
      type: 'line',
      name: T.signal,
      data: points.map((p) => p ?? [null, null]),
      yAxisIndex: 0,
      showSymbol: false,
      connectNulls: false,
      lineStyle: { color: SIGNAL_COLOUR, width: 1 },
      itemStyle: { color: SIGNAL_COLOUR },
      emphasis: { disabled: true },
    },
  ];
  const yAxis: Record<string, unknown>[] = [
    {
      type: 'value',
      ...(signal ? end_ticks(signal) : {}),
      splitLine: { show: false },
      axisLabel: { color: SIGNAL_COLOUR, formatter: two_decimals },
    },
  ];
  if (hasTacho) {
    series.push({
      type: 'line',
      name: 'RPM',
      data: rpmPoints,
      yAxisIndex: 1,
      z: 3,
      connectNulls: false,
      showSymbol: (rpm?.validIntervals ?? Infinity) <= 200,
      symbolSize: 3,
      lineStyle: { color: RPM_COLOUR, width: 2 },
      itemStyle: { color: RPM_COLOUR },
      emphasis: { disabled: true },
    });
    yAxis.push({
      type: 'value',
      show: rpmRange !== null,
      position: 'right',
      ...(rpmRange ? end_ticks(rpmRange) : {}),
      splitLine: { show: false },
      axisLabel: { color: RPM_COLOUR, formatter: (v: number) => String(Math.round(v)) },
    });
  }
  const base = time_chart_base(T, 0, args.duration);
  return {
    ...base,
    // Beside the RPM axis the name "s" stands after its labels, clear of them on a low plot.
    ...(hasTacho ? { xAxis: { ...base.xAxis, nameGap: RPM_LABELS_ROOM } } : {}),
    grid: overview_grid(hasTacho),
    yAxis,
    series,
  };
}

export function block_option(
  points: TimePoint[],
  start: number,
  end: number,
  T: TimeChartTexts,
): Record<string, unknown> {
  return {
    ...time_chart_base(T, start, end),
    // The right margin holds the axis name "s" at the axis's end: with the margins kept as given,
    // the library no longer moves the plot area in to fit it.
    grid: { top: 18, right: 26, bottom: 35, left: 65, ...KEEP_MARGINS },
    yAxis: {
      type: 'value',
      scale: true,
      ...least_span_axis(AMPLITUDE_AXIS_UNIT),
      // Labels too close to show apart are left out (a label's line as high as its glyphs).
      axisLabel: { color: AXIS_LABEL_COLOUR, formatter: two_decimals, hideOverlap: true, lineHeight: 14 },
      splitLine: { show: true, ...FAINT_SPLIT_LINE },
    },
    series: [
      {
        type: 'line',
        name: T.signal,
        data: points,
        showSymbol: false,
        lineStyle: { color: '#328dc7', width: 1 },
        itemStyle: { color: '#328dc7' },
        emphasis: { disabled: true },
      },
    ],
  };
}
