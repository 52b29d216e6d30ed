// The CSV table of the block statistics (quoted cells, ";", CR LF, UTF-8 with a byte-order mark)
// and the arguments that save it.

import type { Quantity } from './spectrum';
import { FileArgsWriter } from '../format/file_args';
import { next_task } from '../workers/next_task';
import { METRICS, STAT_QUANTITIES, type BlockStatisticsTable, type ColumnMeans } from './statistics';
import { RECORDER_TEXTS } from './recorder_texts';

// A quoted CSV cell: empty for a missing or non-finite number, the shortest round-trip text of a
// number (exponent form below 1e-6 and from 1e21 on, as in 1.5e-7 and 2e+21), quotes doubled.
export function csv_quote(value: string | number | null | undefined): string {
  if (typeof value === 'number') return Number.isFinite(value) ? `"${value}"` : '""';
  if (value == null) return '""';
  return `"${value.replace(/"/g, '""')}"`;
}

/** The lines of the CSV table: the header, one line per row and the line of the means, cells joined by ";". */
function* statistics_csv_lines(table: BlockStatisticsTable, quantity: Quantity, means: ColumnMeans): Generator<string> {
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
