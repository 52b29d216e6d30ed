// The relative cursor: its reference line is set by a click and removed by a click near it;
// the tooltip shows the distance as a frequency (spectra) or a time and its frequency (waveforms).

import { general_format } from '../../format/number_format';
import type { SpectrumXAxisUnit } from '../../types/measurement';
import type { XYColumns } from './peak_snap';

export function reference_tolerance(points: XYColumns): number {
  if (points.x.length >= 2) {
    const d = Math.abs(points.x[1] - points.x[0]);
    if (Number.isFinite(d) && d > 0) return 0.51 * d;
  }
  return 1e-12;
}

/** The reference after a click at `x`: set when there is none, removed when the click is near it. */
export function click_reference(reference: number | null, x: number | null, tolerance: number): number | null {
  if (x == null || !Number.isFinite(x)) return reference;
  if (reference === null) return x;
  return Math.abs(x - reference) <= tolerance ? null : reference;
}

export type ChartKind = 'spectrum' | 'time' | 'other';

export function seconds_per_unit(xUnit: string | null | undefined): number {
  const u = (xUnit ?? '').trim().toLowerCase();
  if (u === 'ms') return 1e-3;
  if (u === 'µs' || u === 'μs' || u === 'us') return 1e-6;
  return 1;
}

/** The tooltip's closing lines for the distance between the pointer's x and the reference. */
export function relative_text(
  kind: ChartKind,
  distance: number,
  unit: SpectrumXAxisUnit,
  ordersReferenceHz: number | null,
  xUnit: string | null | undefined,
): string {
  const d = Math.abs(distance);
  if (kind === 'spectrum') {
    if (unit === 'RPM') return `<br/>Frel: <b>${general_format(d / 60)} Hz</b> (${general_format(d)} RPM)`;
    if (unit === 'Orders' && ordersReferenceHz != null && ordersReferenceHz > 0) {
      return `<br/>Frel: <b>${general_format(d * ordersReferenceHz)} Hz</b> (${general_format(d)} order)`;
    }
    return `<br/>Frel: <b>${general_format(d)} Hz</b>`;
  }
  if (kind === 'time') {
    const s = d * seconds_per_unit(xUnit);
    const trel =
      s < 0.001 ? `${general_format(s * 1e6)} µs` : s < 1 ? `${general_format(s * 1000)} ms` : `${general_format(s)} s`;
    const fcalc = s > 1e-15 ? `${general_format(1 / s)} Hz` : '—';
    return `<br/>Trel: <b>${trel}</b><br/>Fcalc: <b>${fcalc}</b>`;
  }
  return '';
}
