// The recorder waterfall's slices as the chart draws them: a slice's line (its spectrum reduced to
// the buckets its length on screen needs) and its peak, the nearest line of a spectrum to a
// frequency, and the time profile there (each slice's amplitude at it) as a line of its own.

import { decimate_slice_min_max } from '../decimation';

/** A spectrum's line: [frequency, amplitude]. */
type SpectrumLine = [number, number];

export interface WaterfallSlice {
  time: number;
  unit: string;
  raw: SpectrumLine[];
}

/** A slice's line: its spectrum in at most 2 points a bucket (every peak kept), as (frequency, time, amplitude). */
export function slice_line(slice: WaterfallSlice, buckets: number): [number, number, number][] {
  return decimate_slice_min_max(slice.raw, buckets).map(([f, a]) => [f, slice.time, a]);
}

/** The greatest amplitude of a slice. */
export function slice_peak(slice: WaterfallSlice): number {
  let peak = -Infinity;
  for (const point of slice.raw) if (point[1] > peak) peak = point[1];
  return peak;
}

// Bisection; the earlier point wins only when it is strictly nearer.
export function nearest_point_index_by_x(points: readonly SpectrumLine[], x: number): number {
  if (points.length === 0) return -1;
  let lo = 0;
  let hi = points.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (points[mid][0] < x) lo = mid + 1;
    else hi = mid;
  }
  if (lo === 0) return 0;
  if (lo >= points.length) return points.length - 1;
  return x - points[lo - 1][0] < points[lo][0] - x ? lo - 1 : lo;
}

export function nearest_point_by_x(points: readonly SpectrumLine[], x: number): SpectrumLine | null {
  const i = nearest_point_index_by_x(points, x);
  return i < 0 ? null : points[i];
}

export function time_profile_points(
  slices: readonly WaterfallSlice[],
  frequency: number | null,
): [number, number, number][] {
  if (frequency === null) return [];
  const out: [number, number, number][] = [];
  for (const s of slices) {
    const p = nearest_point_by_x(s.raw, frequency);
    if (p && Number.isFinite(p[1])) out.push([frequency, s.time, p[1]]);
  }
  return out;
}

export const TIME_PROFILE_ID = 'rec-wf-time-profile';

export function build_time_profile(slices: readonly WaterfallSlice[], frequency: number | null) {
  return {
    type: 'line3D',
    id: TIME_PROFILE_ID,
    name: 'Time profile',
    data: time_profile_points(slices, frequency),
    lineStyle: { width: 5, color: '#e87519', opacity: 1 },
    silent: true,
  };
}
