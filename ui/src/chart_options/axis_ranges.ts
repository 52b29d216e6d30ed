// The value ranges of the recorder's signal and RPM axes: the finite range of the values,
// widened when flat, and at least the least span of the axis.

import { AMPLITUDE_AXIS_UNIT, least_span } from './least_span';

export function finite_range(values: Iterable<number | null | undefined>): { min: number; max: number } | null {
  let min = Infinity;
  let max = -Infinity;
  for (const v of values) {
    if (typeof v !== 'number' || !Number.isFinite(v)) continue;
    if (v < min) min = v;
    if (v > max) max = v;
  }
  return min <= max ? { min, max } : null;
}

// The signal axis: the finite range, widened by max(0.01, 5 % of |value|) when flat, and at
// least the least span (so floating-point noise on a constant draws flat).
export function signal_axis_range(values: Iterable<number | null | undefined>): { min: number; max: number } | null {
  const r = finite_range(values);
  if (!r) return r;
  if (r.min !== r.max) return least_span(r, AMPLITUDE_AXIS_UNIT);
  const pad = Math.max(0.01, 0.05 * Math.abs(r.min));
  return { min: r.min - pad, max: r.max + pad };
}

// The RPM axis: widened by max(1, 5 % of |value|) when flat, at least the least span, the lower
// end not below 0.
export function rpm_axis_range(values: Iterable<number | null | undefined>): { min: number; max: number } | null {
  const r = finite_range(values);
  if (!r) return r;
  if (r.min !== r.max) {
    const w = least_span(r, 1);
    return w === r ? r : { min: Math.max(0, w.min), max: w.max };
  }
  const pad = Math.max(1, 0.05 * Math.abs(r.min));
  return { min: Math.max(0, r.min - pad), max: r.max + pad };
}
