// Axis labels of the 3D waterfalls where two labels would meet: the amplitude axis stands on the
// corner where the frequency axis ends, so its 0 is left out; a whole-number axis whose end is not
// one of its steps (313 s after 300 s, say) leaves out the label of the last step when the two
// would touch.

import { echarts } from './echarts_setup';
import { plain_number } from '../format/number_format';

export const amplitude_label = (value: number): string => (value === 0 ? '' : plain_number(value));

/** A whole-number step for an axis from 0 to `max` of about `splitNumber` steps: 1, 2, 3 or 5 times a power of ten, the nearest. */
export function whole_step(max: number, splitNumber = 5): number {
  const raw = Math.max(1, max / splitNumber);
  const power = 10 ** Math.floor(Math.log10(raw));
  const f = raw / power;
  return (f < 1.5 ? 1 : f < 2.5 ? 2 : f < 4 ? 3 : f < 7 ? 5 : 10) * power;
}

/** Interval and labels of a whole-number axis from 0 to `max`. */
export function whole_number_axis(max: number): { interval: number; formatter: (value: number) => string } {
  const interval = whole_step(max);
  return {
    interval,
    formatter: (value) => (value !== max && max - value < interval / 2 ? '' : String(Math.round(value))),
  };
}

interface AxisModel {
  option: Record<string, unknown>;
  axis?: { scale: { getExtent(): number[] } };
}
interface ModelChart {
  getModel(): { getComponent(type: string): unknown } | undefined;
}
// The chart's model is the library's own (not in its typings).
const axis_model = (chart: object, type: string) =>
  (chart as ModelChart).getModel()?.getComponent(type) as AxisModel | undefined;

/** The top of a 3D chart's axis (`type`: its component, 'zAxis3D' say) as drawn; undefined before it is. */
export function axis_top(chart: object, type: string): number | undefined {
  return axis_model(chart, type)?.axis?.scale.getExtent()[1];
}

/** The top that a 3D chart's axis from 0 gives itself for data up to `greatest`, worked out as the
 * chart does it; undefined without the axis or without a finite positive `greatest`. */
export function own_axis_top(chart: object, type: string, greatest: number): number | undefined {
  const model = axis_model(chart, type);
  if (!model || !(greatest > 0) || !Number.isFinite(greatest)) return undefined;
  return echarts.helper.createScale([0, greatest], { ...model.option, max: null }).getExtent()[1];
}
