import { describe, expect, it } from 'vitest';
import {
  column_means,
  mean_of_finite,
  row_index_at_start,
  stat_column,
  stat_value,
  statistics_row,
  statistics_row_at_start,
  statistics_table_buffers,
  statistics_table_of_reply,
} from './statistics';
import type { BlockStatisticsReply } from '../types/recorder';
import { stats, statistics_fixture as table } from './test_statistics';

describe('rows by start frame', () => {
  const rows = Float64Array.of(0, 100, 200, 400);
  it.each([
    [0, 0],
    [50, -1],
    [200, 2],
    [300, -1],
    [400, 3],
    [10_000, -1],
  ])('start %i: row %i', (start, index) => {
    expect(row_index_at_start(rows, start)).toBe(index);
  });

  it('finds nothing without rows', () => {
    expect(row_index_at_start([], 5)).toBe(-1);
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
