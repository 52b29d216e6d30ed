// The recorder waterfall's slices: which blocks are read, stepping the selection by one FFT line,
// the update from the slices drawn to those read, and the amplitude axis's headroom. The slices'
// lines and the chart's options are in chart_options/recorder/.

import type { SpectrumPoint } from './spectrum';
import { nearest_point_index_by_x, type WaterfallSlice } from '../chart_options/recorder/waterfall_lines';

export const MAX_SLICES = 80;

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
