// Block statistics of a recording as the page reads them: the table in columns made from a
// reply, rows by start frame and column means. The reply cut into pieces for the workers is in
// statistics_pieces.ts, the CSV in statistics_csv.ts.

import type { Quantity } from './spectrum';
import type { BlockStatisticsReply, BlockStatisticsRow, SignalStatistics } from '../types/recorder';
import { RECORDER_TEXTS } from './recorder_texts';
import { lower_bound } from '../format/sorted_search';

export const STAT_LISTS = ['channels', 'a', 'v', 'd'] as const;
export type StatList = (typeof STAT_LISTS)[number];

/**
 * The table as the page holds it: one typed array per column instead of an object per row, so
 * that a table of many rows is a handful of buffers (made off the page's thread and handed over
 * whole). A missing value (null in the reply) is NaN. Each list (channels, A, V, D) has `width`
 * entries a row, METRICS in order: the value of metric k of entry i in row r is at
 * ((r * width) + i) * METRICS.length + k; `counts` says how many entries the row's list had.
 */
export interface BlockStatisticsTable {
  hasTacho: boolean;
  channelLabels: string[];
  rowCount: number;
  width: number;
  startFrame: Float64Array;
  timeSeconds: Float64Array;
  rpm: Float64Array;
  rpmCoverage: Float64Array;
  lists: Record<StatList, { counts: Int32Array; values: Float64Array }>;
}

export const STAT_QUANTITIES: Record<Quantity, { key: 'a' | 'v' | 'd'; unit: string; name: string }> = {
  A: { key: 'a', unit: 'm/s²', name: RECORDER_TEXTS.quantityNames.A },
  V: { key: 'v', unit: 'mm/s', name: RECORDER_TEXTS.quantityNames.V },
  D: { key: 'd', unit: 'µm', name: RECORDER_TEXTS.quantityNames.D },
};

export const METRICS = ['rms', 'peak', 'crestFactor', 'kurtosis'] as const;
export type Metric = (typeof METRICS)[number];

export const is_finite_number = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export function mean_of_finite(values: Iterable<number | null | undefined>): number | null {
  let sum = 0;
  let count = 0;
  for (const v of values) {
    if (!is_finite_number(v)) continue;
    sum += v;
    count++;
  }
  return count === 0 ? null : sum / count;
}

const number_or_nan = (v: unknown): number => (typeof v === 'number' ? v : NaN);
const number_or_null = (v: number): number | null => (Number.isNaN(v) ? null : v);

/** A table of `n` rows, every value missing. */
export function empty_table(
  hasTacho: boolean,
  channelLabels: string[],
  n: number,
  width: number,
): BlockStatisticsTable {
  const table: BlockStatisticsTable = {
    hasTacho,
    channelLabels,
    rowCount: n,
    width,
    startFrame: new Float64Array(n),
    timeSeconds: new Float64Array(n),
    rpm: new Float64Array(n),
    rpmCoverage: new Float64Array(n),
    lists: {} as BlockStatisticsTable['lists'],
  };
  for (const l of STAT_LISTS)
    table.lists[l] = { counts: new Int32Array(n), values: new Float64Array(n * width * METRICS.length).fill(NaN) };
  return table;
}

/** The table of a reply in columns. */
export function statistics_table_of_reply(reply: BlockStatisticsReply): BlockStatisticsTable {
  const rows = reply.rows ?? [];
  const n = rows.length;
  const m = METRICS.length;
  let width = reply.channelLabels.length;
  for (const row of rows) for (const l of STAT_LISTS) width = Math.max(width, row[l]?.length ?? 0);
  const table = empty_table(reply.hasTacho, reply.channelLabels, n, width);
  for (let r = 0; r < n; r++) {
    const row = rows[r];
    table.startFrame[r] = row.startFrame;
    table.timeSeconds[r] = number_or_nan(row.timeSeconds);
    table.rpm[r] = number_or_nan(row.rpm);
    table.rpmCoverage[r] = number_or_nan(row.rpmCoverage);
    for (const l of STAT_LISTS) {
      const list = row[l] ?? [];
      const { counts, values } = table.lists[l];
      counts[r] = list.length;
      for (let i = 0; i < list.length; i++) {
        const s = list[i];
        if (!s) continue;
        const at = (r * width + i) * m;
        values[at] = number_or_nan(s.rms);
        values[at + 1] = number_or_nan(s.peak);
        values[at + 2] = number_or_nan(s.crestFactor);
        values[at + 3] = number_or_nan(s.kurtosis);
      }
    }
  }
  return table;
}

/** The table's buffers, to hand it to another thread without a copy. */
export function statistics_table_buffers(t: BlockStatisticsTable): ArrayBuffer[] {
  const arrays = [
    t.startFrame,
    t.timeSeconds,
    t.rpm,
    t.rpmCoverage,
    ...STAT_LISTS.flatMap((l) => [t.lists[l].counts, t.lists[l].values]),
  ];
  return arrays.map((a) => a.buffer as ArrayBuffer);
}

const list_key = (quantity: Quantity | 'channels'): StatList =>
  quantity === 'channels' ? 'channels' : STAT_QUANTITIES[quantity].key;

/** Metric `k` (of METRICS) of entry `i` in row `r`'s list of `quantity`; NaN where there is none. */
export function stat_value(
  t: BlockStatisticsTable,
  quantity: Quantity | 'channels',
  r: number,
  i: number,
  k: number,
): number {
  const list = t.lists[list_key(quantity)];
  return i < list.counts[r] ? list.values[(r * t.width + i) * METRICS.length + k] : NaN;
}

/** Metric `k` of entry `i` of every row's list of `quantity`, in row order; NaN where a row has none. */
export function stat_column(
  t: BlockStatisticsTable,
  quantity: Quantity | 'channels',
  i: number,
  k: number,
): Float64Array {
  const { counts, values } = t.lists[list_key(quantity)];
  const out = new Float64Array(t.rowCount);
  const m = METRICS.length;
  for (let r = 0; r < t.rowCount; r++) out[r] = i < counts[r] ? values[(r * t.width + i) * m + k] : NaN;
  return out;
}

/** Row `r` as an object, as the reply wrote it. */
export function statistics_row(t: BlockStatisticsTable, r: number): BlockStatisticsRow {
  const list = (l: StatList): SignalStatistics[] =>
    Array.from({ length: t.lists[l].counts[r] }, (_, i) => {
      const at = (r * t.width + i) * METRICS.length;
      const v = t.lists[l].values;
      return {
        rms: number_or_null(v[at]),
        peak: number_or_null(v[at + 1]),
        crestFactor: number_or_null(v[at + 2]),
        kurtosis: number_or_null(v[at + 3]),
      };
    });
  return {
    startFrame: t.startFrame[r],
    timeSeconds: t.timeSeconds[r],
    rpm: number_or_null(t.rpm[r]),
    rpmCoverage: t.rpmCoverage[r],
    channels: list('channels'),
    a: list('a'),
    v: list('v'),
    d: list('d'),
  };
}

// The row that starts at `start`, of rows by start frame; -1 without one.
export function row_index_at_start(starts: ArrayLike<number>, start: number): number {
  const i = lower_bound(starts, start);
  return i < starts.length && starts[i] === start ? i : -1;
}

export function statistics_row_at_start(t: BlockStatisticsTable, start: number): BlockStatisticsRow | null {
  const i = row_index_at_start(t.startFrame, start);
  return i < 0 ? null : statistics_row(t, i);
}

/** The rows of a long table that are built: from `first` up to (not including) `last`. */
export interface ColumnMeans {
  rpm: number | null;
  channels: Record<Metric, number | null>[];
}

// One pass over the rows, each column's finite values summed in row order (as mean_of_finite
// sums them), without a list of values per column.
export function column_means(table: BlockStatisticsTable, quantity: Quantity): ColumnMeans {
  const channels = table.channelLabels.length;
  const m = METRICS.length;
  const columns = channels * m;
  const sum = new Float64Array(columns);
  const count = new Float64Array(columns);
  let rpmSum = 0;
  let rpmCount = 0;
  const { counts, values } = table.lists[STAT_QUANTITIES[quantity].key];
  for (let r = 0; r < table.rowCount; r++) {
    const rpm = table.rpm[r];
    if (Number.isFinite(rpm)) {
      rpmSum += rpm;
      rpmCount++;
    }
    const entries = Math.min(channels, counts[r]);
    const base = r * table.width * m;
    for (let c = 0; c < entries * m; c++) {
      const v = values[base + c];
      if (!Number.isFinite(v)) continue;
      sum[c] += v;
      count[c]++;
    }
  }
  const mean = (c: number) => (count[c] === 0 ? null : sum[c] / count[c]);
  return {
    rpm: rpmCount === 0 ? null : rpmSum / rpmCount,
    channels: table.channelLabels.map((_, i) => {
      const means = {} as Record<Metric, number | null>;
      METRICS.forEach((metric, k) => (means[metric] = mean(i * m + k)));
      return means;
    }),
  };
}
