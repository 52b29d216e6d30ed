// The statistics trend of one channel: its metrics over the rows, the points of each as they are
// drawn, and the tooltip at a time. Where the rows are more than two to a pixel column of the plot,
// each column gives the first lowest and the first highest value of its rows (the earlier first),
// so that a spike or a dip of a single block stays in sight; fewer rows are drawn every one. Each
// point is a row's own time and value; a missing value breaks the line (one break for a run of
// them). The rows themselves stay whole: the tooltip reads the row nearest its time.

import {
  METRICS,
  STAT_QUANTITIES,
  is_finite_number,
  nearest_row_index,
  stat_column,
  type BlockStatisticsTable,
  type Metric,
} from './statistics';
import type { Quantity } from './spectrum';
import { RECORDER_TEXTS } from './recorder_texts';

export interface TrendMetric {
  name: string;
  unit: string;
  colour: string;
  /** The metric of each row; NaN where it has none. */
  values: ArrayLike<number>;
}

/** Top to bottom: RPM (with a tachometer), then RMS, Peak, Crest and Kurtosis of `channel` in the quantity's list. */
export function trend_metrics(data: BlockStatisticsTable, quantity: Quantity, channel: number): TrendMetric[] {
  const { unit } = STAT_QUANTITIES[quantity];
  const of = (m: Metric) => stat_column(data, quantity, channel, METRICS.indexOf(m));
  const { metricNames: names } = RECORDER_TEXTS;
  const metrics: TrendMetric[] = [];
  if (data.hasTacho) metrics.push({ name: 'RPM', unit: '', colour: '#d18b24', values: data.rpm });
  metrics.push(
    { name: names.rms, unit, colour: '#328dc7', values: of('rms') },
    { name: names.peak, unit, colour: '#ad65bc', values: of('peak') },
    { name: names.crestFactor, unit: '', colour: '#399b78', values: of('crestFactor') },
    { name: names.kurtosis, unit: '', colour: '#c45b50', values: of('kurtosis') },
  );
  return metrics;
}

/** The tooltip at time `t` (none: "—"): the time, then each metric's value in the row nearest it. */
export function trend_tooltip(
  times: ArrayLike<number>,
  metrics: readonly TrendMetric[],
  t: number | undefined,
): string {
  const row = typeof t === 'number' ? nearest_row_index(times, t) : -1;
  const lines = [`${typeof t === 'number' ? t.toFixed(3) : '—'} s`];
  for (const m of metrics) {
    const v = row >= 0 ? m.values[row] : null;
    const text = is_finite_number(v) ? `${v.toFixed(m.name === 'RPM' ? 0 : 3)}${m.unit ? ` ${m.unit}` : ''}` : '—';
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
