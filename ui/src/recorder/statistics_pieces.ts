// A statistics reply cut into pieces that parse apart, so that workers make the table's columns
// of a large reply side by side; the pieces' tables joined again in order.

import type { BlockStatisticsReply, BlockStatisticsRow } from '../types/recorder';
import { empty_table, METRICS, STAT_LISTS, statistics_table_of_reply, type BlockStatisticsTable } from './statistics';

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
