// What the RUCD charts read of a run-up/coast-down measurement: the component data of a channel,
// the rows in speed order and the row nearest to a speed; the channels' colours.

import type { RucdChannel, RucdOrder } from '../../types/measurement';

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
