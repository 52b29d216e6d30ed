// What the RUCD view reads of a run-up/coast-down measurement: the component data of a channel,
// the measured quantity, the rows in speed order and the row nearest to a speed.

import type { RucdChannel, RucdMeasurement, RucdOrder } from '../../types/measurement';
import type { ResonanceQuantity } from '../../analysis/resonance';

export type RucdChartKind = 'bode' | 'nyquist' | 'circleFit';
export type PhaseDisplayMode = 'signed' | 'full';

export const RUCD_COMPONENTS = [1, 2, 3, 4] as const;

export const rucd_channel_colors = ['#5470c6', '#ee6666', '#91cc75'];

export function rucd_channel_color(index: number): string {
  return rucd_channel_colors[index % rucd_channel_colors.length];
}

/** A failure the view shows as text. */
export class RucdDataFailure extends Error {}

export function rucd_order_data(channel: RucdChannel, order: number): RucdOrder {
  const found = channel.orders.find((o) => o.order === order);
  if (!found) throw new RucdDataFailure(`${channel.name}: липсват данни за ${order}X.`);
  return found;
}

export function rucd_quantity(m: RucdMeasurement): ResonanceQuantity | null {
  const parameter = (m.parameter ?? '').toLowerCase();
  if (parameter.includes('displacement')) return 'displacement';
  if (parameter.includes('velocity')) return 'velocity';
  if (parameter.includes('acceleration')) return 'acceleration';
  switch (m.wavMetadata?.integratorMode) {
    case 0:
      return 'acceleration';
    case 1:
      return 'velocity';
    case 2:
      return 'displacement';
    default:
      return null;
  }
}

/** Row indices by ascending speed, rows of equal speed in file order. */
export function indices_by_rpm(rpm: readonly (number | null)[]): number[] {
  const value = (i: number) => rpm[i] ?? NaN;
  return rpm.map((_, i) => i).sort((a, b) => value(a) - value(b) || a - b);
}

/** The row whose speed is nearest to `speed`, the first such row on a tie; -1 without rows. */
export function nearest_rpm_index(rpm: readonly (number | null)[], speed: number): number {
  let best = -1;
  let distance = Infinity;
  rpm.forEach((r, i) => {
    const d = Math.abs((r ?? NaN) - speed);
    if (d < distance) {
      distance = d;
      best = i;
    }
  });
  return best;
}

/** " " + unit, or nothing for an empty unit or "instrument units". */
export function unit_suffix(unit: string | null | undefined): string {
  return !unit || unit === 'instrument units' ? '' : ` ${unit}`;
}
