// The chart of a channel's statistics trend: its metrics over the rows, the points of each as
// they are drawn, and the tooltip at a time. Where the rows are more than two to a pixel column of
// the plot, each column gives the first lowest and the first highest value of its rows (the
// earlier first), so that a spike or a dip of a single block stays in sight; fewer rows are drawn
// every one. Each point is a row's own time and value; a missing value breaks the line (one break
// for a run of them). The rows themselves stay whole: the tooltip reads the row nearest its time.
// The option stacks one plot area a metric, the time axis under the last.

import { axis_number_label } from '../../format/number_format';
import { nearest_index } from '../../format/sorted_search';
import { AXIS_LABEL_COLOUR, FAINT_SPLIT_LINE, KEEP_MARGINS } from '../recorder_style';

export interface TrendMetric {
  name: string;
  unit: string;
  colour: string;
  /** The metric of each row; NaN where it has none. */
  values: ArrayLike<number>;
}

/** The rows of the statistics table the trend is drawn from. */
export interface TrendRows {
  rowCount: number;
  /** Each row's time, ascending. */
  timeSeconds: ArrayLike<number>;
}

/** The tooltip at time `t` (none: "—"): the time, then each metric's value in the row nearest it. */
export function trend_tooltip(
  times: ArrayLike<number>,
  metrics: readonly TrendMetric[],
  t: number | undefined,
): string {
  const row = typeof t === 'number' ? nearest_index(times, t) : -1;
  const lines = [`${typeof t === 'number' ? t.toFixed(3) : '—'} s`];
  for (const m of metrics) {
    const v = row >= 0 ? m.values[row] : null;
    const text =
      v !== null && Number.isFinite(v) ? `${v.toFixed(m.name === 'RPM' ? 0 : 3)}${m.unit ? ` ${m.unit}` : ''}` : '—';
    lines.push(`<span style="color:${m.colour}">●</span> ${m.name}: ${text}`);
  }
  return lines.join('<br/>');
}

export type TrendPoint = [number, number | null];

/**
 * `times` in ascending order, `values` the metric of each row (not finite where it has none),
 * drawn over 0 .. `duration` s on a plot `columns` px wide.
 */
export function trend_points(
  times: ArrayLike<number>,
  values: ArrayLike<number>,
  duration: number,
  columns: number,
): TrendPoint[] {
  const n = times.length;
  const out: TrendPoint[] = [];
  if (n <= 2 * columns || !(duration > 0) || !(columns >= 1)) {
    for (let r = 0; r < n; r++) {
      const v = values[r];
      out.push([times[r], Number.isFinite(v) ? v : null]);
    }
    return out;
  }
  // The run of finite values being gathered (within one column): its lowest and highest row.
  let lo = -1;
  let hi = -1;
  let loValue = 0;
  let hiValue = 0;
  let column = -1;
  const flush = () => {
    if (lo < 0) return;
    const [a, b] = lo <= hi ? [lo, hi] : [hi, lo];
    out.push([times[a], a === lo ? loValue : hiValue]);
    if (b !== a) out.push([times[b], b === lo ? loValue : hiValue]);
    lo = -1;
    hi = -1;
  };
  for (let r = 0; r < n; r++) {
    const c = Math.min(columns - 1, Math.max(0, Math.floor((times[r] / duration) * columns)));
    if (c !== column) {
      flush();
      column = c;
    }
    const v = values[r];
    if (!Number.isFinite(v)) {
      flush();
      if (out.length === 0 || out[out.length - 1][1] !== null) out.push([times[r], null]);
      continue;
    }
    if (lo < 0 || v < loValue) {
      lo = r;
      loValue = v;
    }
    if (hi < 0 || v > hiValue) {
      hi = r;
      hiValue = v;
    }
  }
  flush();
  return out;
}

// The trend's plot areas in a chart `height` px high: one per metric, top to bottom, with room
// between them for the labels at their ends and below the last for its time axis; each at least
// TREND_PLOT_MIN px high, the chart growing (and its area scrolling) where that needs more.
const TREND_TOP = 8;
const TREND_GAP = 16;
const TREND_BOTTOM = 29;
const TREND_PLOT_MIN = 48;

export const trend_min_height = (count: number): number =>
  TREND_TOP + TREND_BOTTOM + TREND_GAP * (count - 1) + TREND_PLOT_MIN * count;

export function trend_grids(height: number, count: number): { top: number; height: number }[] {
  const plot = Math.max(
    TREND_PLOT_MIN,
    Math.floor((height - TREND_TOP - TREND_BOTTOM - TREND_GAP * (count - 1)) / count),
  );
  return Array.from({ length: count }, (_, k) => ({ top: TREND_TOP + k * (plot + TREND_GAP), height: plot }));
}

// The trend's plots sit 92 px from the chart's left side and 40 px from its right.
export const TREND_LEFT = 92;
export const TREND_RIGHT = 40;

/** The trend's chart option: one plot area a metric, over the recording's `duration`. */
export function trend_option(data: TrendRows, metrics: TrendMetric[], duration: number, height: number, width: number) {
  const symbols = data.rowCount <= 150;
  const lastIndex = metrics.length - 1;
  const grids = trend_grids(height, metrics.length);
  const columns = Math.floor(width - TREND_LEFT - TREND_RIGHT);
  const axisLine = { lineStyle: { color: AXIS_LABEL_COLOUR, opacity: 0.5 } };
  return {
    animation: false,
    backgroundColor: 'transparent',
    axisPointer: { link: [{ xAxisIndex: 'all' }] },
    tooltip: {
      trigger: 'axis',
      // The row nearest the pointer's time, from the rows themselves (the lines may be thinned).
      formatter: (params: { axisValue?: number }[]) =>
        trend_tooltip(data.timeSeconds, metrics, (Array.isArray(params) ? params : [params])[0]?.axisValue),
    },
    grid: grids.map((g) => ({ ...g, left: TREND_LEFT, right: TREND_RIGHT, ...KEEP_MARGINS })),
    xAxis: metrics.map((_, k) => ({
      type: 'value',
      gridIndex: k,
      min: 0,
      max: duration,
      name: k === lastIndex ? 's' : '',
      axisLabel: { show: k === lastIndex, color: AXIS_LABEL_COLOUR, formatter: axis_number_label },
      axisTick: { show: k === lastIndex },
      axisLine,
      splitLine: { show: true, ...FAINT_SPLIT_LINE },
    })),
    yAxis: metrics.map((m, k) => ({
      type: 'value',
      gridIndex: k,
      min: 0,
      splitNumber: 2,
      name: m.unit ? `${m.name} (${m.unit})` : m.name,
      nameLocation: 'middle',
      nameGap: 55,
      // On low plots a smaller name, so that it stays beside its own plot.
      nameTextStyle: { color: m.colour, ...(grids[0].height < 80 ? { fontSize: 11 } : {}) },
      axisLabel: {
        color: m.colour,
        formatter: m.name === 'RPM' ? (v: number) => String(Math.round(v)) : axis_number_label,
      },
      axisLine,
      splitLine: { show: true, ...FAINT_SPLIT_LINE },
    })),
    series: metrics.map((m, k) => ({
      type: 'line',
      name: m.name,
      xAxisIndex: k,
      yAxisIndex: k,
      // Long trends thinned to the lowest and highest value of each pixel column: a spike stays in sight.
      data: trend_points(data.timeSeconds, m.values, duration, columns),
      connectNulls: false,
      showSymbol: symbols,
      symbolSize: 4,
      lineStyle: { color: m.colour, width: 1.5 },
      itemStyle: { color: m.colour },
      emphasis: { disabled: true },
    })),
  };
}
