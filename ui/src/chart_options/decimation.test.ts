import { describe, expect, it } from 'vitest';
import { decimate_plot_min_max, decimate_slice_min_max } from './decimation';

// A deterministic noise-like signal.
function signal(n: number): number[] {
  let s = 12345;
  return Array.from({ length: n }, () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648 - 0.5;
  });
}

describe('decimate_plot_min_max', () => {
  it('keeps short signals whole', () => {
    const x = signal(10);
    expect(decimate_plot_min_max(x, 100, 10)).toEqual(x.map((v, i) => [(100 + i) / 10, v]));
  });

  it('reduces 768 samples to buckets of 39 and at most 40 points', () => {
    const x = signal(768);
    const got = decimate_plot_min_max(x, 0, 1, 40);
    expect(got.length).toBeLessThanOrEqual(40);
    const first = x.slice(0, 39);
    const lo = first.indexOf(first.reduce((a, b) => Math.min(a, b)));
    const hi = first.indexOf(first.reduce((a, b) => Math.max(a, b)));
    expect(got.slice(0, 2)).toEqual([Math.min(lo, hi), Math.max(lo, hi)].map((i) => [i, x[i]]));
  });

  it('leaves a hole for a bucket without finite samples and gives one point for a flat bucket', () => {
    const x = [1, 2, NaN, NaN, 5, 5];
    expect(decimate_plot_min_max(x, 0, 1, 6)).toEqual([
      [0, 1],
      [1, 2],
      [4, 5],
    ]);
    expect(decimate_plot_min_max([], 0, 1)).toEqual([]);
  });
});

describe('decimate_slice_min_max', () => {
  it('keeps 1800 points and reduces more by amplitude buckets', () => {
    const short = Array.from({ length: 1800 }, (_, i) => [i, 0, i % 7] as const);
    expect(decimate_slice_min_max(short)).toEqual(short);
    const long = Array.from({ length: 1801 }, (_, i) => [i, 0, (i * 37) % 101] as const);
    const got = decimate_slice_min_max(long);
    expect(got.length).toBeLessThanOrEqual(2 * 901);
    expect(got.slice(0, 2)).toEqual([long[0], long[2]]); // a bucket of 3: amplitudes 0, 37, 74
    for (let i = 1; i < got.length; i++) expect(got[i][0]).toBeGreaterThan(got[i - 1][0]);
  });
});
