// Reductions for drawing: long time signals by min/max buckets (seconds, value), waterfall slice
// spectra by amplitude min/max buckets, and the display series of a measurement chart's long
// series, made for the range in view.

import { lower_bound, upper_bound } from '../format/sorted_search';
import type { XYColumns } from './cursor/peak_snap';

export type TimePoint = [number, number];

// Each bucket gives its first smallest and first largest finite sample, the earlier first; a
// point at the time of the one emitted just before is not repeated. At most maxPoints points
// when maxPoints is even.
export function decimate_plot_min_max(
  samples: ArrayLike<number>,
  startFrame: number,
  fs: number,
  maxPoints = 3000,
): TimePoint[] {
  const n = samples.length;
  const out: TimePoint[] = [];
  if (n === 0) return out;
  const bucket = Math.max(1, Math.ceil(n / Math.max(2, Math.floor(maxPoints / 2))));
  let lastTime = NaN;
  const emit = (i: number) => {
    const time = (startFrame + i) / fs;
    if (time === lastTime) return;
    out.push([time, samples[i]]);
    lastTime = time;
  };
  for (let from = 0; from < n; from += bucket) {
    const to = Math.min(n, from + bucket);
    let lo = -1;
    let hi = -1;
    for (let i = from; i < to; i++) {
      const v = samples[i];
      if (!Number.isFinite(v)) continue;
      if (lo < 0 || v < samples[lo]) lo = i;
      if (hi < 0 || v > samples[hi]) hi = i;
    }
    if (lo < 0) continue;
    emit(Math.min(lo, hi));
    emit(Math.max(lo, hi));
  }
  return out;
}

// A slice of at most 2 × `buckets` points is kept whole; else buckets of ceil(n / buckets) points
// each give their first lowest and first highest point by amplitude (the last value), in frequency
// order: at most 2 points a bucket, every peak kept.
export function decimate_slice_min_max<P extends readonly number[]>(points: readonly P[], buckets = 900): P[] {
  if (points.length <= 2 * buckets) return points.slice();
  const bucket = Math.ceil(points.length / buckets);
  const out: P[] = [];
  const amplitude = (p: P) => p[p.length - 1];
  for (let from = 0; from < points.length; from += bucket) {
    const to = Math.min(points.length, from + bucket);
    let lo = from;
    let hi = from;
    for (let i = from + 1; i < to; i++) {
      if (amplitude(points[i]) < amplitude(points[lo])) lo = i;
      if (amplitude(points[i]) > amplitude(points[hi])) hi = i;
    }
    out.push(points[Math.min(lo, hi)]);
    if (hi !== lo) out.push(points[Math.max(lo, hi)]);
  }
  return out;
}

/** About how many points the chart draws of a series' range in view, at most. */
export const DISPLAY_POINTS = 20_000;

/** A range of x values, low to high. */
export type XRange = readonly [number, number];

const ascending_cache = new WeakMap<object, boolean>();

/** Whether every x is not below the one before it (a missing x, NaN, is in no order). */
function ascending(x: ArrayLike<number>): boolean {
  const key = x as object;
  let known = ascending_cache.get(key);
  if (known === undefined) {
    known = true;
    for (let i = 1; i < x.length && known; i++) known = x[i - 1] <= x[i];
    ascending_cache.set(key, known);
  }
  return known;
}

/**
 * Appends to `out` a min–max envelope of the points [from, to) in at most `runs` runs of
 * neighbouring points: each run gives its first lowest and first highest point, the earlier first
 * (one point where they are the same), so that a spike of one point stays.
 */
function envelope(p: XYColumns, from: number, to: number, runs: number, out: { x: number[]; y: number[] }): void {
  const n = to - from;
  if (n <= 0) return;
  const width = Math.max(1, Math.ceil(n / Math.max(1, runs)));
  const { x, y } = p;
  for (let start = from; start < to; start += width) {
    const end = Math.min(to, start + width);
    let lo = start;
    let hi = start;
    for (let i = start + 1; i < end; i++) {
      const v = y[i];
      if (v < y[lo] || y[lo] !== y[lo]) lo = i;
      if (v > y[hi] || y[hi] !== y[hi]) hi = i;
    }
    const first = Math.min(lo, hi);
    out.x.push(x[first]);
    out.y.push(y[first]);
    if (hi !== lo) {
      const second = Math.max(lo, hi);
      out.x.push(x[second]);
      out.y.push(y[second]);
    }
  }
}

/**
 * The points a chart draws of a long series for the x range in view (none: the whole series):
 * a series of at most `limit` points is drawn whole, and so are the points in view when they are
 * at most `limit`; more in view are drawn as their min–max envelope in limit / 2 runs. Outside
 * the range in view a coarse envelope (limit / 40 runs a side) gives something to draw while the
 * range moves. The first and the last point are always drawn: the chart reckons its zoom on their
 * extent. A series whose x is not ascending is drawn as the envelope of all its points.
 */
export function display_series(p: XYColumns, inView: XRange | null, limit = DISPLAY_POINTS): XYColumns {
  const n = Math.min(p.x.length, p.y.length);
  if (n <= limit) return p;
  const out = { x: [p.x[0]], y: [p.y[0]] };
  const runs = Math.floor(limit / 2);
  let from = 1;
  let to = n - 1;
  if (inView && ascending(p.x)) {
    from = Math.min(n - 1, Math.max(1, lower_bound(p.x, inView[0])));
    to = Math.min(n - 1, Math.max(from, upper_bound(p.x, inView[1])));
  }
  const side = Math.max(1, Math.floor(limit / 40));
  envelope(p, 1, from, side, out);
  if (to - from <= limit) {
    for (let i = from; i < to; i++) {
      out.x.push(p.x[i]);
      out.y.push(p.y[i]);
    }
  } else {
    envelope(p, from, to, runs, out);
  }
  envelope(p, to, n - 1, side, out);
  out.x.push(p.x[n - 1]);
  out.y.push(p.y[n - 1]);
  return out;
}
