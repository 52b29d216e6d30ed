// Harmonic markers of the running speed (1X) on a spectrum chart.

import type { RotationStatus, SpectrumXAxisUnit } from '../types/measurement';
import { fixed } from '../format/number_format';
import { valid_reference } from './axes';

export interface HarmonicMarker {
  n: number;
  /** Position on the chart's x axis. */
  x: number;
  name: string;
  label: string;
  tooltip: string;
  solid: boolean;
  width: number;
  opacity: number;
}

export interface HarmonicInput {
  enabled: boolean;
  unit: SpectrumXAxisUnit;
  rotationFrequencyHz: number | null;
  ordersReferenceHz: number | null;
  harmonicCount: number;
  status: RotationStatus;
  statusText: string;
  /** The largest x of the main channel in Hz. */
  fmaxHz: number;
}

export function harmonic_markers(h: HarmonicInput): HarmonicMarker[] {
  const orders = h.unit === 'Orders' && valid_reference(h.ordersReferenceHz);
  const base = orders ? h.ordersReferenceHz : h.rotationFrequencyHz;
  if (!h.enabled || base == null || !Number.isFinite(base) || !(base * 60 > 10) || !(h.harmonicCount > 0)) return [];
  const fmax = Math.max(0, h.fmaxHz);
  const oneX =
    h.unit === 'RPM'
      ? `${fixed(base * 60, 1)} rpm`
      : orders
        ? `1X = ${fixed(base * 60, 1)} rpm (${fixed(base, 3)} Hz)`
        : `${fixed(base, 3)} Hz`;
  const markers: HarmonicMarker[] = [];
  for (let n = 1; n <= h.harmonicCount; n++) {
    const f = base * n;
    if (f > fmax + 1e-9) break;
    const x = h.unit === 'RPM' ? f * 60 : orders ? n : f;
    const value =
      h.unit === 'RPM' ? `${fixed(f * 60, 0)} rpm` : orders ? `${n}X (${fixed(f, 2)} Hz)` : `${fixed(f, 2)} Hz`;
    markers.push({
      n,
      x,
      name: `${n}X`,
      label: n === 1 ? `1X\n${value}` : `${n}X`,
      tooltip: `${n}X: ${value}<br/>1X: ${oneX} (${h.statusText.toLowerCase()})`,
      solid: h.status === 'measured',
      width: n === 1 ? 1.6 : 1,
      opacity: n === 1 ? 0.95 : 0.72,
    });
  }
  return markers;
}
