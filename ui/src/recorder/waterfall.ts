// The recorder waterfall's slices: which blocks are read, the nearest line of a spectrum, the
// time profile at a frequency and stepping the selection by one FFT line.

import type { SpectrumPoint } from './spectrum';
import { decimate_slice_min_max } from '../chart_options/decimation';

export const MAX_SLICES = 80;

export interface WaterfallSlice {
  time: number;
  unit: string;
  raw: SpectrumPoint[];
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

// Up to 80 starts spread over every block start; the last start is added when it is missing.
export function waterfall_block_starts(totalFrames: number, blockFrames: number, step: number): number[] {
  const last = Math.max(0, totalFrames - blockFrames);
  const blocks = Math.floor(last / step) + 1;
  const stride = Math.max(1, Math.ceil(blocks / MAX_SLICES));
  const starts: number[] = [];
  for (let k = 0; k < blocks; k += stride) starts.push(k * step);
  if (starts[starts.length - 1] !== last && starts.length < MAX_SLICES) starts.push(last);
  return starts;
}

export const recording_block_count = (totalFrames: number, blockFrames: number, step: number): number =>
  Math.floor(Math.max(0, totalFrames - blockFrames) / step) + 1;

// Bisection; the earlier point wins only when it is strictly nearer.
export function nearest_point_index_by_x(points: readonly SpectrumPoint[], x: number): number {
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

export function nearest_point_by_x(points: readonly SpectrumPoint[], x: number): SpectrumPoint | null {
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

// The neighbouring line of the first slice, clamped to the list.
export function step_frequency(points: readonly SpectrumPoint[], selected: number, direction: 1 | -1): number | null {
  const i = nearest_point_index_by_x(points, selected);
  if (i < 0) return null;
  return points[Math.min(points.length - 1, Math.max(0, i + direction))][0];
}

// What the chart shows of the slices: the list they came from (a new reading makes a new list of
// new slices), how many of them, the key of everything else its option is built from, the buckets
// its lines are drawn from and the unit its amplitude axis names.
export interface DrawnSlices {
  key: string;
  count: number;
  last: WaterfallSlice | null;
  buckets: number;
  unit: string;
  /** Every planned slice and the time profile have their series (else the drawn slices alone). */
  whole: boolean;
}

// The update that brings the chart from `drawn` to `slices`: every series set again ('all') when
// the key changed or the drawn slices are not the first of `slices`; else only the slices from
// index `from` added; none when nothing came.
export function waterfall_update(
  drawn: DrawnSlices | null,
  slices: readonly WaterfallSlice[],
  key: string,
): { kind: 'all' } | { kind: 'append'; from: number } | null {
  if (!drawn || drawn.key !== key || slices.length < drawn.count) return { kind: 'all' };
  if (drawn.count > 0 && slices[drawn.count - 1] !== drawn.last) return { kind: 'all' };
  return slices.length > drawn.count ? { kind: 'append', from: drawn.count } : null;
}

// The amplitude axis's top while slices still arrive: kept while the greatest amplitude fits under
// it, else the next 1, 2 or 5 × 10^k at or above twice the greatest, so that a growing recording
// moves every line only a few times. Undefined (the axis's own top) without a finite positive
// amplitude.
export function amplitude_headroom(greatest: number, held: number | undefined): number | undefined {
  if (!(greatest > 0) || !Number.isFinite(greatest)) return held;
  if (held !== undefined && greatest <= held) return held;
  const want = 2 * greatest;
  const decade = 10 ** Math.floor(Math.log10(want));
  for (const m of [1, 2, 5, 10]) if (m * decade >= want * (1 - 1e-12)) return m * decade;
  return 10 * decade;
}
