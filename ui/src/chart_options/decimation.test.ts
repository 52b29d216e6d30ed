import { describe, expect, it } from 'vitest';
import { decimate_plot_min_max, decimate_slice_min_max, display_series } from './decimation';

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

describe('display_series', () => {
  // 1,000 lines 0.5 apart, flat at 1 but for one-line spikes at lines 10 (x 5) and 700 (x 350).
  const n = 1000;
  const line = { x: Float64Array.from({ length: n }, (_, i) => i / 2), y: new Float64Array(n).fill(1) };
  line.y[10] = 9;
  line.y[700] = 7;
  const pairs = (d: { x: ArrayLike<number>; y: ArrayLike<number> }) => Array.from(d.x, (x, i) => [x, d.y[i]]);
  // Every drawn point is a line of the series, in order.
  const lines_of = (d: { x: ArrayLike<number>; y: ArrayLike<number> }) => {
    const at = Array.from(d.x, (x) => x * 2);
    at.forEach((i, k) => expect(d.y[k]).toBe(line.y[i]));
    at.slice(1).forEach((i, k) => expect(i).toBeGreaterThan(at[k]));
    return at;
  };

  it('draws a series of at most the limit whole', () => {
    expect(display_series(line, null, n)).toBe(line);
    expect(display_series(line, [100, 120], n)).toBe(line);
  });

  it.each([
    ['the whole series', null, 100 + 2],
    ['all of it in view', [-1, 1e9] as const, 100 + 2],
    ['most of it in view', [2, 400] as const, 100 + 2 * 2 + 2],
  ])('reduces %s to a min-max envelope that keeps its ends and every spike', (_, inView, most) => {
    const d = display_series(line, inView, 100);
    const at = lines_of(d);
    expect(d.x.length).toBeLessThanOrEqual(most);
    expect([at[0], at[at.length - 1]]).toEqual([0, n - 1]);
    expect(at).toEqual(expect.arrayContaining([10, 700]));
  });

  it('draws every point in view when they are at most the limit, the rest coarsely', () => {
    const d = display_series(line, [300, 340], 100);
    const at = lines_of(d);
    // Lines 600 to 680 are x 300 to 340, both ends in view.
    const inView = at.filter((i) => i >= 600 && i <= 680);
    expect(inView).toEqual(Array.from({ length: 81 }, (_, k) => 600 + k));
    expect(at.filter((i) => i < 600 || i > 680).length).toBeLessThanOrEqual(2 * 2 * 2 + 2);
    expect(at).toEqual(expect.arrayContaining([0, 10, 700, n - 1]));
  });

  it('draws the envelope of all points when x is not ascending', () => {
    const shuffled = { x: Float64Array.from(line.x).reverse(), y: line.y };
    expect(pairs(display_series(shuffled, [300, 340], 100))).toEqual(
      pairs(display_series({ x: shuffled.x, y: shuffled.y }, null, 100)),
    );
  });
});
