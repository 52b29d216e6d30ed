// Block statistics of a recording as the page reads them: the table in columns, made from a
// reply whole or from pieces of its bytes parsed apart, rows by start frame, column means, the
// CSV table (quoted cells, ";", CR LF, UTF-8 with a byte-order mark) with the arguments that
// save it and the name proposed for it, and the trend's axis labels.

import type { Quantity } from './spectrum';
import { FileArgsWriter } from '../format/file_args';
import type { BlockStatisticsReply, BlockStatisticsRow, SignalStatistics } from '../types/recorder';
import { RECORDER_TEXTS } from './recorder_texts';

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

// A table of `n` rows, every value missing.
function empty_table(hasTacho: boolean, channelLabels: string[], n: number, width: number): BlockStatisticsTable {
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

/**
 * A piece of a reply's bytes that parses alone: `prefix`, the bytes from `start` to `end`, then
 * `suffix`. The first piece is a reply of the first rows; each other piece is an array of rows.
 */
export interface StatisticsReplyPiece {
  start: number;
  end: number;
  prefix: string;
  suffix: string;
}

const ROW_START = Array.from('{"startFrame":', (c) => c.charCodeAt(0));
const ROWS_START = Array.from('"rows":[', (c) => c.charCodeAt(0));
const COMMA = 0x2c;

function starts_with(bytes: Uint8Array, at: number, what: number[]): boolean {
  if (at + what.length > bytes.length) return false;
  for (let i = 0; i < what.length; i++) if (bytes[at + i] !== what[i]) return false;
  return true;
}

// The first row start after a comma at or after `from`, or -1. (The text '{"startFrame":' is
// nowhere else: in a JSON string its quotes would be escaped.)
function next_row_start(bytes: Uint8Array, from: number): number {
  for (let at = bytes.indexOf(0x7b, from); at >= 0; at = bytes.indexOf(0x7b, at + 1)) {
    if (bytes[at - 1] === COMMA && starts_with(bytes, at, ROW_START)) return at;
  }
  return -1;
}

/**
 * The reply's bytes cut at row starts into up to `count` pieces of about equal size, for the
 * pieces to be parsed apart; one piece (the whole reply) where the reply does not have its rows
 * as its last member, as the back end writes it.
 */
export function statistics_reply_pieces(bytes: Uint8Array, count: number): StatisticsReplyPiece[] {
  const whole = [{ start: 0, end: bytes.length, prefix: '', suffix: '' }];
  let rows = -1;
  for (let at = bytes.indexOf(0x22); at >= 0; at = bytes.indexOf(0x22, at + 1)) {
    if (starts_with(bytes, at, ROWS_START)) {
      rows = at + ROWS_START.length;
      break;
    }
  }
  let last = bytes.length - 1;
  while (last > 0 && (bytes[last] === 0x0a || bytes[last] === 0x20 || bytes[last] === 0x0d || bytes[last] === 0x09))
    last--;
  if (count < 2 || rows < 0 || bytes[last] !== 0x7d || bytes[last - 1] !== 0x5d) return whole;
  const rowsEnd = last - 1;
  const cuts: number[] = [];
  for (let k = 1; k < count; k++) {
    const at = next_row_start(bytes, Math.max(rows, Math.floor((bytes.length * k) / count), (cuts.at(-1) ?? 0) + 1));
    if (at < 0 || at >= rowsEnd) break;
    cuts.push(at);
  }
  if (cuts.length === 0) return whole;
  const pieces: StatisticsReplyPiece[] = [{ start: 0, end: cuts[0] - 1, prefix: '', suffix: ']}' }];
  cuts.forEach((at, k) =>
    pieces.push({ start: at, end: k + 1 < cuts.length ? cuts[k + 1] - 1 : rowsEnd, prefix: '[', suffix: ']' }),
  );
  return pieces;
}

/** The table of a parsed piece: the first piece's reply, or another piece's rows. */
export function statistics_table_of_piece(value: BlockStatisticsReply | BlockStatisticsRow[]): BlockStatisticsTable {
  return statistics_table_of_reply(Array.isArray(value) ? { hasTacho: false, channelLabels: [], rows: value } : value);
}

/** The tables of the pieces of one reply, in order, as one table (the first piece's head). */
export function merge_statistics_tables(parts: BlockStatisticsTable[]): BlockStatisticsTable {
  if (parts.length === 1) return parts[0];
  const n = parts.reduce((sum, p) => sum + p.rowCount, 0);
  const width = parts.reduce((w, p) => Math.max(w, p.width), 0);
  const m = METRICS.length;
  const table = empty_table(parts[0].hasTacho, parts[0].channelLabels, n, width);
  let at = 0;
  for (const p of parts) {
    for (const c of ['startFrame', 'timeSeconds', 'rpm', 'rpmCoverage'] as const) table[c].set(p[c], at);
    for (const l of STAT_LISTS) {
      const to = table.lists[l];
      const from = p.lists[l];
      to.counts.set(from.counts, at);
      if (p.width === width) to.values.set(from.values, at * width * m);
      else {
        for (let r = 0; r < p.rowCount; r++)
          to.values.set(from.values.subarray(r * p.width * m, (r + 1) * p.width * m), (at + r) * width * m);
      }
    }
    at += p.rowCount;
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

/** How many entries row `r` has in the list of `quantity` (the raw channels with 'channels'). */
export const stat_count = (t: BlockStatisticsTable, quantity: Quantity | 'channels', r: number): number =>
  t.lists[list_key(quantity)].counts[r];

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

// First row whose start frame is not below `start`.
function first_at_or_after(starts: ArrayLike<number>, start: number): number {
  let lo = 0;
  let hi = starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (starts[mid] < start) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The row that starts at `start`, of rows by start frame; -1 without one.
export function row_index_at_start(starts: ArrayLike<number>, start: number): number {
  const i = first_at_or_after(starts, start);
  return i < starts.length && starts[i] === start ? i : -1;
}

export function statistics_row_at_start(t: BlockStatisticsTable, start: number): BlockStatisticsRow | null {
  const i = row_index_at_start(t.startFrame, start);
  return i < 0 ? null : statistics_row(t, i);
}

// The row nearest `start`, of rows by start frame; a tie goes to the earlier row. -1 without rows.
export function nearest_row_index(starts: ArrayLike<number>, start: number): number {
  if (starts.length === 0) return -1;
  const i = first_at_or_after(starts, start);
  if (i === 0) return 0;
  if (i >= starts.length) return starts.length - 1;
  return start - starts[i - 1] <= starts[i] - start ? i - 1 : i;
}

/** The rows of a long table that are built: from `first` up to (not including) `last`. */
export interface RowWindow {
  first: number;
  last: number;
}

// The rows to build for a scrolled part [top, top + height) of a table of `count` rows, each
// `rowHeight` high: those in sight and `overscan` more on either side. The window `current` is
// kept (the same object) while it still holds the rows in sight with half the overscan to spare
// on each side that has rows beyond it, so that scrolling builds rows again only every so often.
export function row_window(
  current: RowWindow | null,
  top: number,
  height: number,
  count: number,
  rowHeight: number,
  overscan: number,
): RowWindow {
  const from = Math.min(count, Math.max(0, Math.floor(top / rowHeight)));
  const to = Math.min(count, Math.max(from, Math.ceil((top + height) / rowHeight)));
  const spare = Math.ceil(overscan / 2);
  if (
    current &&
    current.last <= count &&
    current.first <= Math.max(0, from - spare) &&
    current.last >= Math.min(count, to + spare)
  ) {
    return current;
  }
  return { first: Math.max(0, from - overscan), last: Math.min(count, to + overscan) };
}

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

// A quoted CSV cell: empty for a missing or non-finite number, the shortest round-trip text of a
// number (exponent form below 1e-6 and from 1e21 on, as in 1.5e-7 and 2e+21), quotes doubled.
export function csv_quote(value: string | number | null | undefined): string {
  if (typeof value === 'number') return Number.isFinite(value) ? `"${value}"` : '""';
  if (value == null) return '""';
  return `"${value.replace(/"/g, '""')}"`;
}

/** The lines of the CSV table: the header, one line per row and the line of the means, cells joined by ";". */
export function* statistics_csv_lines(
  table: BlockStatisticsTable,
  quantity: Quantity,
  means: ColumnMeans,
): Generator<string> {
  const { unit } = STAT_QUANTITIES[quantity];
  const header: string[] = [RECORDER_TEXTS.timeColumn];
  if (table.hasTacho) header.push('RPM');
  table.channelLabels.forEach((_, i) => {
    for (const m of METRICS) {
      header.push(`${RECORDER_TEXTS.channel(i + 1)}${m === 'rms' || m === 'peak' ? ` (${unit})` : ''} ${m}`);
    }
  });
  yield header.map(csv_quote).join(';');
  const { counts, values } = table.lists[STAT_QUANTITIES[quantity].key];
  const m = METRICS.length;
  for (let r = 0; r < table.rowCount; r++) {
    let line = csv_quote(table.timeSeconds[r]);
    if (table.hasTacho) line += `;${csv_quote(table.rpm[r])}`;
    for (let at = r * table.width * m, end = at + counts[r] * m; at < end; at += m) {
      line += `;${csv_quote(values[at])};${csv_quote(values[at + 1])};${csv_quote(values[at + 2])};${csv_quote(values[at + 3])}`;
    }
    yield line;
  }
  const last: (string | number | null)[] = [RECORDER_TEXTS.mean];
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
export function next_task(): Promise<void> {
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
export async function statistics_csv_args(
  filePath: string,
  table: BlockStatisticsTable,
  quantity: Quantity,
  means: ColumnMeans,
): Promise<string> {
  const out = new FileArgsWriter(filePath, 64 + table.rowCount * (20 + table.channelLabels.length * 80));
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
