// The points a chart draws for a channel: spectra converted to the display amplitude type
// (Peak ↔ RMS by √2), the 0 Hz line drawn at 0, and x in Hz, RPM or orders. The conversion a
// channel was last drawn in is kept with it: the chart and its peak markers take the same points.

import type { MeasurementChannel, SpectrumXAxisUnit } from '../types/measurement';

/** A channel's drawn points as columns; a missing x is NaN, a missing y is drawn as 0. */
export interface Series {
  x: Float64Array;
  y: Float64Array;
}

export function amplitude_factor(stored: string | null | undefined, display: string): number {
  if (stored === 'Peak' && display === 'RMS') return 1 / Math.SQRT2;
  if (stored === 'RMS' && display === 'Peak') return Math.SQRT2;
  return 1;
}

function x_factor(unit: SpectrumXAxisUnit, ordersReferenceHz: number | null | undefined): number {
  if (unit === 'RPM') return 60;
  if (unit === 'Orders' && ordersReferenceHz != null && Number.isFinite(ordersReferenceHz) && ordersReferenceHz > 0) {
    return 1 / ordersReferenceHz;
  }
  return 1;
}

const last_converted = new WeakMap<MeasurementChannel, { key: string; points: Series }>();

/** The drawn points of a channel (the same object for the same conversion as the last one). */
export function convert_points(
  channel: MeasurementChannel,
  displayAmplitudeType: string,
  unit: SpectrumXAxisUnit,
  ordersReferenceHz: number | null | undefined,
): Series {
  const key =
    channel.dataType === 'spectrum'
      ? `${displayAmplitudeType}|${unit}|${unit === 'Orders' ? ordersReferenceHz : ''}`
      : '';
  const last = last_converted.get(channel);
  if (last?.key === key) return last.points;
  const points = converted(channel, displayAmplitudeType, unit, ordersReferenceHz);
  last_converted.set(channel, { key, points });
  return points;
}

function converted(
  channel: MeasurementChannel,
  displayAmplitudeType: string,
  unit: SpectrumXAxisUnit,
  ordersReferenceHz: number | null | undefined,
): Series {
  const n = Math.min(channel.x.length, channel.y.length);
  const out: Series = { x: new Float64Array(n), y: new Float64Array(n) };
  if (channel.dataType !== 'spectrum') {
    for (let i = 0; i < n; i++) {
      out.x[i] = channel.x[i] ?? NaN;
      out.y[i] = channel.y[i] ?? 0;
    }
    return out;
  }
  const ay = amplitude_factor(channel.amplitudeType, displayAmplitudeType);
  const ax = x_factor(unit, ordersReferenceHz);
  const divide = unit === 'Orders' && ax !== 1;
  const reference = ordersReferenceHz ?? 1;
  for (let i = 0; i < n; i++) {
    const x = channel.x[i];
    let y = (channel.y[i] ?? 0) * ay;
    if (x != null && Math.abs(x) <= 1e-12) y = 0;
    out.x[i] = x == null ? NaN : divide ? x / reference : x * ax;
    out.y[i] = y;
  }
  return out;
}
