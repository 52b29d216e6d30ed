import { describe, expect, it } from 'vitest';
import {
  axis_number_label,
  column_means,
  csv_quote,
  mean_of_finite,
  merge_statistics_tables,
  nearest_row_index,
  row_index_at_start,
  row_window,
  stat_column,
  stat_value,
  statistics_reply_pieces,
  statistics_table_of_piece,
  statistics_csv_args,
  statistics_csv_name,
  statistics_csv_text,
  statistics_row,
  statistics_row_at_start,
  statistics_table_buffers,
  statistics_table_of_reply,
  type BlockStatisticsTable,
  type RowWindow,
} from './statistics';
import type { BlockStatisticsReply, SignalStatistics } from '../types/recorder';

const stats = (
  rms: number | null,
  peak: number | null,
  crestFactor: number | null,
  kurtosis: number | null,
): SignalStatistics => ({ rms, peak, crestFactor, kurtosis });

function table(hasTacho: boolean): BlockStatisticsTable {
  const row = (startFrame: number, timeSeconds: number, rpm: number | null, a: SignalStatistics) => ({
    startFrame,
    timeSeconds,
    rpm,
    rpmCoverage: 1,
    channels: [a],
    a: [a],
    v: [stats(10, 20, 2, 3)],
    d: [stats(100, 200, 2, 3)],
  });
  return statistics_table_of_reply({
    hasTacho,
    channelLabels: ['acceleration_m_s2'],
    rows: [row(0, 0.08, 1500, stats(0.5, 1.5e-7, 3, null)), row(2048, 0.16, null, stats(1, 2e21, 2, 4))],
  });
}

describe('rows by start frame', () => {
  const rows = Float64Array.of(0, 100, 200, 400);
  it.each([
    [0, 0, true],
    [49, 0, false],
    [50, 0, false],
    [51, 1, false],
    [200, 2, true],
    [300, 2, false],
    [301, 3, false],
    [10_000, 3, false],
  ])('start %i: nearest row %i, exact %s', (start, index, exact) => {
    expect(nearest_row_index(rows, start)).toBe(index);
    expect(row_index_at_start(rows, start)).toBe(exact ? index : -1);
  });

  it('finds nothing without rows', () => {
    expect(nearest_row_index([], 5)).toBe(-1);
    expect(row_index_at_start([], 5)).toBe(-1);
  });
});

describe('rows built for a scrolled table', () => {
  // 1,000 rows of 10 px, 100 px in view, 20 built beyond it on either side.
  const at = (current: RowWindow | null, top: number) => row_window(current, top, 100, 1000, 10, 20);
  it.each([
    ['at the top: the rows in view and 20 below', null, 0, { first: 0, last: 30 }],
    ['in the middle: 20 above and below', null, 5000, { first: 480, last: 530 }],
    ['at the end: none beyond the last', null, 9900, { first: 970, last: 1000 }],
    [
      'a window whose end comes within 10 rows of those in view: anew',
      { first: 480, last: 530 },
      5150,
      { first: 495, last: 545 },
    ],
    ['a window built for fewer rows than there are now: anew', { first: 0, last: 1200 }, 0, { first: 0, last: 30 }],
  ])('%s', (_, current, top, expected) => {
    expect(at(current, top)).toEqual(expected);
  });

  it.each([
    ['scrolled less than half the extra rows', { first: 480, last: 530 }, 5090],
    ['at the top, with rows only below', { first: 0, last: 30 }, 0],
    ['at the end, with rows only above', { first: 970, last: 1000 }, 9900],
  ])('keeps the window it has (the same object) when %s', (_, current, top) => {
    expect(at(current, top)).toBe(current);
  });
});

describe('the table in columns', () => {
  // Lists of every length the reply may give (none, shorter and longer than the channels), nulls
  // in every column, and a list missing altogether.
  const reply: BlockStatisticsReply = {
    hasTacho: true,
    channelLabels: ['x', 'y'],
    rows: [
      {
        startFrame: 0,
        timeSeconds: 0.5,
        rpm: null,
        rpmCoverage: 0,
        channels: [stats(1, 2, 3, 4), stats(null, 5, null, 6)],
        a: [],
        v: [stats(7, null, 8, null)],
        d: [stats(1, 1, 1, 1), stats(2, 2, 2, 2), stats(3, 3, 3, 3)],
      },
      {
        startFrame: 512,
        timeSeconds: 1.5,
        rpm: 1234.5,
        rpmCoverage: 0.75,
        channels: [stats(-0, 1e-300, 1e300, 0.1)],
        a: [stats(0.2, 0.3, null, null)],
        v: [],
        d: [],
      },
    ],
  };
  delete (reply.rows[1] as Partial<BlockStatisticsReply['rows'][number]>).d;
  const t = statistics_table_of_reply(reply);

  it('gives back each row as the reply wrote it', () => {
    expect(t.rowCount).toBe(2);
    expect(statistics_row(t, 0)).toEqual(reply.rows[0]);
    expect(statistics_row(t, 1)).toEqual({ ...reply.rows[1], d: [] });
    expect(statistics_row_at_start(t, 512)).toEqual(statistics_row(t, 1));
    expect(statistics_row_at_start(t, 256)).toBeNull();
    expect(Object.is(stat_value(t, 'channels', 1, 0, 0), -0)).toBe(true);
    expect([
      stat_value(t, 'V', 0, 0, 2),
      stat_value(t, 'V', 0, 0, 1),
      stat_value(t, 'V', 0, 1, 0),
      stat_value(t, 'A', 0, 0, 0),
    ]).toEqual([8, NaN, NaN, NaN]);
    // A column over the rows: the second channel's peak is in the first row only; D's third entry likewise.
    expect(Array.from(stat_column(t, 'channels', 1, 1))).toEqual([5, NaN]);
    expect(Array.from(stat_column(t, 'D', 2, 3))).toEqual([3, NaN]);
    expect(Array.from(stat_column(t, 'A', 0, 1))).toEqual([NaN, 0.3]);
  });

  it('is held in buffers of its own, one per column', () => {
    const own = statistics_table_of_reply(reply);
    const buffers = statistics_table_buffers(own);
    expect(new Set(buffers).size).toBe(12);
    expect(structuredClone(own, { transfer: buffers })).toEqual(t);
  });
});

describe('a reply cut into pieces parsed apart', () => {
  // Rows whose lists differ in length (one row wider than the channels), labels with quotes and
  // the rows' own key text in them.
  const list = (r: number, n: number) =>
    Array.from({ length: n }, (_, i) => stats(r + i / 8, r % 5 === 0 ? null : -r, 1e-7 * r, i));
  const rows = Array.from({ length: 41 }, (_, r) => ({
    startFrame: r * 100,
    timeSeconds: r / 3,
    rpm: r % 2 ? null : 1000 + r,
    rpmCoverage: r / 41,
    channels: list(r, 2),
    a: list(r, r === 17 ? 3 : 2),
    v: list(r, 2),
    d: r === 30 ? [] : list(r, 2),
  }));
  const reply = { blockFrames: 1024, hasTacho: true, channelLabels: ['"rows":[', ',{"startFrame":1'], rows };
  const whole = statistics_table_of_reply(reply);
  const parse = (text: string, count: number) => {
    const bytes = new TextEncoder().encode(text);
    const pieces = statistics_reply_pieces(bytes, count);
    const parts = pieces.map((p) =>
      statistics_table_of_piece(
        JSON.parse(p.prefix + new TextDecoder().decode(bytes.subarray(p.start, p.end)) + p.suffix),
      ),
    );
    return { pieces: pieces.length, table: merge_statistics_tables(parts) };
  };

  it.each([
    [1, 1],
    [2, 2],
    [4, 4],
    [7, 7],
    [100, 41],
  ])('in %i pieces (%i made) gives the table of the whole reply', (count, made) => {
    const r = parse(`${JSON.stringify(reply)}\n`, count);
    expect(r.pieces).toBe(made);
    expect(r.table).toEqual(whole);
  });

  it.each([
    ['no rows', JSON.stringify({ ...reply, rows: [] })],
    ['one row', JSON.stringify({ ...reply, rows: rows.slice(0, 1) })],
  ])('with %s stays whole', (_name, text) => {
    const r = parse(text, 4);
    expect(r.pieces).toBe(1);
    expect(r.table).toEqual(statistics_table_of_reply(JSON.parse(text)));
  });

  it('fails to parse, rather than gives other rows, where the rows are not the last member', () => {
    expect(() => parse(JSON.stringify({ ...reply, more: [{ startFrame: 1 }] }), 4)).toThrow(SyntaxError);
  });
});

describe('means', () => {
  it('averages finite values only', () => {
    expect(mean_of_finite([1, null, NaN, 3, undefined, Infinity])).toBe(2);
    expect(mean_of_finite([null])).toBeNull();
    expect(column_means(table(true), 'A')).toEqual({
      rpm: 1500,
      channels: [{ rms: 0.75, peak: 1e21 + 0.75e-7, crestFactor: 2.5, kurtosis: 4 }],
    });
  });

  it('gives every column the mean of its own finite values, channels missing from a row skipped', () => {
    // Three channels; the second row's velocity list lacks the last channel, the third row has
    // no velocity list at all; values that do not sum exactly in floating point.
    const value = (r: number, c: number, k: number) =>
      (r + c + k) % 4 === 0 ? null : r % 3 === 1 && k === 3 ? Infinity : 0.1 * (r + 1) + c / 3 + k * 1e-9;
    const list = (r: number, channels: number) =>
      Array.from({ length: channels }, (_, c) => stats(value(r, c, 0), value(r, c, 1), value(r, c, 2), value(r, c, 3)));
    const rows = Array.from({ length: 7 }, (_, r) => ({
      startFrame: r * 10,
      timeSeconds: r,
      rpm: r % 2 ? null : 1000 + r / 7,
      rpmCoverage: 1,
      channels: list(r, 3),
      a: list(r, 3),
      v: r === 1 ? list(r, 2) : list(r, 3),
      d: list(r, 3),
    }));
    delete (rows[2] as Partial<(typeof rows)[number]>).v;
    const t = statistics_table_of_reply({ hasTacho: true, channelLabels: ['x', 'y', 'z'], rows });
    const metrics = ['rms', 'peak', 'crestFactor', 'kurtosis'] as const;
    for (const q of ['A', 'V'] as const) {
      const key = q === 'A' ? 'a' : 'v';
      expect(column_means(t, q)).toEqual({
        rpm: mean_of_finite(rows.map((r) => r.rpm)),
        channels: [0, 1, 2].map((c) =>
          Object.fromEntries(metrics.map((m) => [m, mean_of_finite(rows.map((r) => r[key]?.[c]?.[m]))])),
        ),
      });
    }
  });
});

describe('CSV', () => {
  it('writes the header, the rows and the means, each cell quoted', () => {
    const t = table(true);
    const text = statistics_csv_text(t, 'A', column_means(t, 'A'));
    expect(text.split('\r\n')).toEqual([
      '"Време [s]";"RPM";"Channel 1 (m/s²) rms";"Channel 1 (m/s²) peak";"Channel 1 crestFactor";"Channel 1 kurtosis"',
      '"0.08";"1500";"0.5";"1.5e-7";"3";""',
      '"0.16";"";"1";"2e+21";"2";"4"',
      '"Средно";"1500";"0.75";"1e+21";"2.5";"4"',
    ]);
    expect(text.endsWith('\n')).toBe(false);
  });

  it('has no RPM column without a tachometer and follows the quantity', () => {
    const t = table(false);
    const lines = statistics_csv_text(t, 'V', column_means(t, 'V')).split('\r\n');
    expect(lines[0]).toBe(
      '"Време [s]";"Channel 1 (mm/s) rms";"Channel 1 (mm/s) peak";"Channel 1 crestFactor";"Channel 1 kurtosis"',
    );
    expect(lines[1]).toBe('"0.08";"10";"20";"2";"3"');
  });

  it('quotes texts; the file is the text in UTF-8 after a byte-order mark', async () => {
    expect([csv_quote('a"b'), csv_quote(NaN), csv_quote(null), csv_quote(-0.25)]).toEqual([
      '"a""b"',
      '""',
      '""',
      '"-0.25"',
    ]);
    const t = table(true);
    const args = JSON.parse(await statistics_csv_args('/tmp/Запис/a.csv', t, 'A', column_means(t, 'A')));
    expect(args.filePath).toBe('/tmp/Запис/a.csv');
    expect(args.bytes.slice(0, 3)).toEqual([0xef, 0xbb, 0xbf]);
    expect(new TextDecoder().decode(Uint8Array.from(args.bytes.slice(3)))).toBe(
      statistics_csv_text(t, 'A', column_means(t, 'A')),
    );
  });

  it.each([
    ['run:01.wav', 'run_01_StatTable.csv'],
    ['.wav', 'recorder_StatTable.csv'],
    ['a.b.wav', 'a.b_StatTable.csv'],
    ['noext', 'noext_StatTable.csv'],
    ['x<>|?*"\\.wav', 'x________StatTable.csv'],
  ])('proposes for %s the name %s', (source, name) => expect(statistics_csv_name(source)).toBe(name));
});

it.each([
  [0, '0'],
  [0.0005, '5.00e-4'],
  [123456, '1.23e+5'],
  [12345, '12350'],
  [0.1, '0.1'],
  [-2.5, '-2.5'],
  [1.23456, '1.235'],
])('axis label of %s is %s', (v, text) => expect(axis_number_label(v)).toBe(text));
