// Numbers, phases and axes of the RUCD charts.

import { RUCD_NAME_ROOM, canvas_text } from '../canvas_text';
import { fixed_trimmed } from '../../format/number_format';

const noNegativeZero = (v: number) => (Object.is(v, -0) ? 0 : v);

/** Whole RPM, as the page writes every number: plain digits without grouping, in either language. */
export function format_rpm(value: number): string {
  return String(noNegativeZero(Math.round(value)));
}

export function format_rpm_one_decimal(value: number): string {
  return noNegativeZero(value).toFixed(1);
}

/** Axis labels: 0 to 3 decimals by magnitude, trailing zeros removed; empty when not finite. */
export function format_axis_value(value: number): string {
  if (!Number.isFinite(value)) return '';
  const m = Math.abs(value);
  const text = fixed_trimmed(value, m >= 100 ? 0 : m >= 10 ? 1 : m >= 1 ? 2 : 3, '');
  return text === '-0' ? '0' : text;
}

/** The phase in [−180, 180). */
export function wrap_phase_signed(p: number): number {
  return noNegativeZero(((((p + 180) % 360) + 360) % 360) - 180);
}

/** The phase in [0, 360). */
export function wrap_phase_full(p: number): number {
  return noNegativeZero(((p % 360) + 360) % 360);
}

export function nice_step(v: number): number {
  if (!Number.isFinite(v) || !(v > 0)) return 1;
  const p = 10 ** Math.floor(Math.log10(v));
  const m = [1, 2, 2.5, 5, 10].find((k) => k >= v / p) ?? 10;
  return p * m;
}

/** One range for both axes of a plane, from every x and y value of the points. */
export function equal_axis_range(points: readonly (readonly [number, number])[]): { min: number; max: number } {
  if (points.length === 0) return { min: -1, max: 1 };
  let lo = Infinity;
  let hi = -Infinity;
  for (const [x, y] of points) {
    lo = Math.min(lo, x, y);
    hi = Math.max(hi, x, y);
  }
  if (hi - lo < 1e-12) {
    const widen = Math.max(Math.abs(hi) * 0.1, 1);
    lo -= widen;
    hi += widen;
  }
  const step = nice_step((hi - lo) / 8);
  return {
    min: noNegativeZero(Math.floor((lo - 0.15 * step) / step) * step),
    max: noNegativeZero(Math.ceil((hi + 0.15 * step) / step) * step),
  };
}

/** The amplitude axis name as the canvas draws it: unit and amplitude type from the file isolated and cut to the room. */
export function rucd_amplitude_axis_name(label: string, unit: string, amplitudeType: string): string {
  if (!unit || unit === 'instrument units')
    return canvas_text([`${label} [`, { file: amplitudeType }, ']'], RUCD_NAME_ROOM);
  return canvas_text([`${label} [`, { file: unit }, ' ', { file: amplitudeType }, ']'], RUCD_NAME_ROOM);
}
