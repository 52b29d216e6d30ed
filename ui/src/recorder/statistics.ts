// Block statistics of a recording as the page reads them: the quantity lists, rows by start
// frame, column means, the CSV table (quoted cells, ";", CR LF, UTF-8 with a byte-order mark)
// with the arguments that save it and the name proposed for it, and the trend's axis labels.

import type { Quantity } from './spectrum';
import { FileArgsWriter } from '../shell/file_args';

export interface SignalStatistics {
  rms: number | null;
  peak: number | null;
  crestFactor: number | null;
  kurtosis: number | null;
}

export interface BlockStatisticsRow {
  startFrame: number;
  timeSeconds: number;
  rpm: number | null;
  rpmCoverage: number;
  channels: SignalStatistics[];
  a: SignalStatistics[];
  v: SignalStatistics[];
  d: SignalStatistics[];
}

export interface BlockStatisticsTable {
  hasTacho: boolean;
  channelLabels: string[];
  rows: BlockStatisticsRow[];
}

export const STAT_QUANTITIES: Record<Quantity, { key: 'a' | 'v' | 'd'; unit: string; name: string }> = {
  A: { key: 'a', unit: 'm/s²', name: 'Ускорение' },
  V: { key: 'v', unit: 'mm/s', name: 'Скорост' },
  D: { key: 'd', unit: 'µm', name: 'Преместване' },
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

// First row whose startFrame is not below `start`.
function first_at_or_after(rows: readonly { startFrame: number }[], start: number): number {
  let lo = 0;
  let hi = rows.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (rows[mid].startFrame < start) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export function row_at_start<R extends { startFrame: number }>(rows: readonly R[], start: number): R | null {
  const i = first_at_or_after(rows, start);
  return i < rows.length && rows[i].startFrame === start ? rows[i] : null;
}

// The row nearest `start`; a tie goes to the earlier row. -1 without rows.
export function nearest_row_index(rows: readonly { startFrame: number }[], start: number): number {
  if (rows.length === 0) return -1;
  const i = first_at_or_after(rows, start);
  if (i === 0) return 0;
  if (i >= rows.length) return rows.length - 1;
  return start - rows[i - 1].startFrame <= rows[i].startFrame - start ? i - 1 : i;
}

export const quantity_list = (row: BlockStatisticsRow, quantity: Quantity): SignalStatistics[] =>
  row[STAT_QUANTITIES[quantity].key] ?? [];

export interface ColumnMeans {
  rpm: number | null;
  channels: Record<Metric, number | null>[];
}

// One pass over the rows, each column's finite values summed in row order (as mean_of_finite
// sums them), without a list of values per column.
export function column_means(table: BlockStatisticsTable, quantity: Quantity): ColumnMeans {
  const channels = table.channelLabels.length;
  const columns = channels * METRICS.length;
  const sum = new Array<number>(columns).fill(0);
  const count = new Array<number>(columns).fill(0);
  let rpmSum = 0;
  let rpmCount = 0;
  for (const row of table.rows) {
    if (is_finite_number(row.rpm)) {
      rpmSum += row.rpm;
      rpmCount++;
    }
    const list = quantity_list(row, quantity);
    for (let i = 0; i < channels; i++) {
      const s = list[i];
      if (!s) continue;
      for (let k = 0; k < METRICS.length; k++) {
        const v = s[METRICS[k]];
        if (!is_finite_number(v)) continue;
        sum[i * METRICS.length + k] += v;
        count[i * METRICS.length + k]++;
      }
    }
  }
  const mean = (c: number) => (count[c] === 0 ? null : sum[c] / count[c]);
  return {
    rpm: rpmCount === 0 ? null : rpmSum / rpmCount,
    channels: table.channelLabels.map((_, i) => {
      const means = {} as Record<Metric, number | null>;
      METRICS.forEach((m, k) => (means[m] = mean(i * METRICS.length + k)));
      return means;
    }),
  };
}

// A quoted CSV cell: empty for a missing or non-finite number, the shortest round-trip text of a
// number (exponent form below 1e-6 and from 1e21 on, as in 1.5e-7 and 2e+21), quotes doubled.
export function csv_quote(value: string | number | null | undefined): string {
  if (typeof value === 'number') return Number.isFinite(value) ? `"${value}"` : '""';
  if (value == null) return '""';
  return `"${value.replace(/"/g, '""')}"`;
}

/** The lines of the CSV table: the header, one line per row and the "Средно" line, cells joined by ";". */
export function* statistics_csv_lines(table: BlockStatisticsTable, quantity: Quantity, means: ColumnMeans): Generator<string> {
  const { unit } = STAT_QUANTITIES[quantity];
  const header: string[] = ['Време [s]'];
  if (table.hasTacho) header.push('RPM');
  table.channelLabels.forEach((_, i) => {
    for (const m of METRICS) {
      header.push(`Channel ${i + 1}${m === 'rms' || m === 'peak' ? ` (${unit})` : ''} ${m}`);
    }
  });
  yield header.map(csv_quote).join(';');
  for (const row of table.rows) {
    let line = csv_quote(row.timeSeconds);
    if (table.hasTacho) line += `;${csv_quote(row.rpm)}`;
    for (const s of quantity_list(row, quantity)) {
      line += `;${csv_quote(s?.rms)};${csv_quote(s?.peak)};${csv_quote(s?.crestFactor)};${csv_quote(s?.kurtosis)}`;
    }
    yield line;
  }
  const last: (string | number | null)[] = ['Средно'];
  if (table.hasTacho) last.push(means.rpm);
  for (const c of means.channels) for (const m of METRICS) last.push(c[m]);
  yield last.map(csv_quote).join(';');
}

/** The CSV table's text: its lines joined by CR LF, with no line break after the last. */
export function statistics_csv_text(table: BlockStatisticsTable, quantity: Quantity, means: ColumnMeans): string {
  return [...statistics_csv_lines(table, quantity, means)].join('\r\n');
}

// The next task of the page's event loop: a message to itself, which browsers run at once, where
// a chain of zero-delay timers is held back 4 ms a turn.
function next_task(): Promise<void> {
  if (typeof MessageChannel === 'undefined') return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/**
 * The arguments of save_recorder_csv for the table: the text after a byte-order mark, as UTF-8,
 * written in one pass straight into the arguments' JSON text. The page goes on with other work
 * every few milliseconds, so that a table of many rows never holds the window.
 */
export async function statistics_csv_args(filePath: string, table: BlockStatisticsTable, quantity: Quantity, means: ColumnMeans): Promise<string> {
  const out = new FileArgsWriter(filePath, 64 + table.rows.length * (20 + table.channelLabels.length * 80));
  out.text('\uFEFF');
  let first = true;
  let since = performance.now();
  let count = 0;
  for (const line of statistics_csv_lines(table, quantity, means)) {
    out.text(first ? line : `\r\n${line}`);
    first = false;
    if (++count % 256 === 0 && performance.now() - since > 12) {
      await next_task();
      since = performance.now();
    }
  }
  return out.finish();
}

// The source name without its last extension, characters that file systems refuse replaced.
export function statistics_csv_name(sourceFileName: string): string {
  const dot = sourceFileName.lastIndexOf('.');
  const stem = (dot >= 0 ? sourceFileName.slice(0, dot) : sourceFileName).replace(/[\\/:*?"<>|]/g, '_');
  return `${stem || 'recorder'}_StatTable.csv`;
}

// Axis labels of the trend and the spectrum: 0 as "0", exponent form with 2 decimals below 0.001
// and from 100,000 on, else 4 significant digits without trailing zeros.
export function axis_number_label(value: number): string {
  if (value === 0) return '0';
  if (!Number.isFinite(value)) return String(value);
  const magnitude = Math.abs(value);
  if (magnitude < 0.001 || magnitude >= 100000) return value.toExponential(2);
  return String(Number(value.toPrecision(4)));
}
