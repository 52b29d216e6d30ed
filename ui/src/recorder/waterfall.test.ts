import { describe, expect, it } from 'vitest';
import {
  amplitude_headroom,
  recording_block_count,
  step_frequency,
  waterfall_block_starts,
  waterfall_update,
} from './waterfall';
import type { WaterfallSlice } from '../chart_options/recorder/waterfall_lines';
import type { SpectrumPoint } from './spectrum';

describe('waterfall_block_starts', () => {
  it('spreads 80 slices at most over the blocks and adds the last start', () => {
    const starts = waterfall_block_starts(1_000_000, 4096, 2048);
    expect(recording_block_count(1_000_000, 4096, 2048)).toBe(487);
    expect(starts).toHaveLength(71);
    expect(starts.slice(0, 2)).toEqual([0, 14_336]);
    expect(starts.slice(-2)).toEqual([989_184, 995_904]);
  });

  it.each([
    [10_000, 4096, 4096, [0, 4096, 5904]],
    [4096, 4096, 2048, [0]],
    [100, 4096, 2048, [0]],
  ])('N %i, B %i, step %i', (n, b, step, want) => expect(waterfall_block_starts(n, b, step)).toEqual(want));
});

describe('lines of a spectrum', () => {
  const points: SpectrumPoint[] = [
    [10, 1],
    [20, 2],
    [30, 3],
  ];
  it.each([
    [20, 1, 30],
    [20, -1, 10],
    [30, 1, 30],
    [10, -1, 10],
    [15, -1, 10],
  ])('a step from %s Hz by %i goes to %s Hz', (from, dir, to) =>
    expect(step_frequency(points, from, dir as 1 | -1)).toBe(to),
  );
});

describe('waterfall_update', () => {
  const slice = (time: number): WaterfallSlice => ({ time, unit: 'm/s²', raw: [] });
  const reading = [slice(0), slice(1), slice(2), slice(3)];
  const drawn = (count: number, key = 'k', list = reading) => ({
    key,
    count,
    last: list[count - 1] ?? null,
    buckets: 400,
    unit: 'm/s²',
    whole: true,
  });

  it.each([
    ['nothing drawn yet', null, reading, 'k', { kind: 'all' }],
    ['more slices of the same reading', drawn(2), reading, 'k', { kind: 'append', from: 2 }],
    ['the first slices after an empty chart', drawn(0), reading, 'k', { kind: 'append', from: 0 }],
    ['no new slice', drawn(4), reading, 'k', null],
    ['another key (length, sample rate, planned slices)', drawn(2), reading, 'other', { kind: 'all' }],
    ['fewer slices (a new reading began)', drawn(4), reading.slice(0, 1), 'k', { kind: 'all' }],
    ['a new reading that has passed the drawn count', drawn(2), [slice(0), slice(1), slice(2)], 'k', { kind: 'all' }],
  ] as const)('%s', (_name, from, slices, key, want) => expect(waterfall_update(from, slices, key)).toEqual(want));
});

describe('amplitude_headroom', () => {
  it.each([
    [0.3, undefined, 1],
    [0.5, undefined, 1],
    [0.51, undefined, 2],
    [2, undefined, 5],
    [30, undefined, 100],
    [0.0004, undefined, 0.001],
    [0.9, 1, 1],
    [1, 1, 1],
    [1.1, 1, 5],
    [0, undefined, undefined],
    [-Infinity, 2, 2],
    [Number.NaN, undefined, undefined],
  ])('greatest %s under %s: top %s', (greatest, held, want) => expect(amplitude_headroom(greatest, held)).toBe(want));

  it('moves the top a few times over a run-up growing a thousandfold', () => {
    let held: number | undefined;
    let moves = 0;
    for (let i = 0; i <= 80; i++) {
      const next = amplitude_headroom(0.01 * 1000 ** (i / 80), held);
      if (next !== held) moves++;
      held = next;
    }
    expect(held).toBe(20);
    expect(moves).toBeLessThanOrEqual(8);
  });
});
