// Axis labels and names of the 3D waterfalls where two would meet: the amplitude axis stands on
// the corner where the frequency axis ends, so its 0 is left out; a whole-number axis whose end is
// not one of its steps (313 s after 300 s, say) leaves out the label of the last step when the two
// would touch; an axis name keeps clear of its axis' labels.

import { format, helper } from 'echarts/core';
import { plain_number } from '../format/number_format';

export const amplitude_label = (value: number): string => (value === 0 ? '' : plain_number(value));

/** A whole-number step for an axis from 0 to `max` of about `splitNumber` steps: 1, 2, 3 or 5 times a power of ten, the nearest. */
export function whole_step(max: number, splitNumber = 5): number {
  const raw = Math.max(1, max / splitNumber);
  const power = 10 ** Math.floor(Math.log10(raw));
  const f = raw / power;
  return (f < 1.5 ? 1 : f < 2.5 ? 2 : f < 4 ? 3 : f < 7 ? 5 : 10) * power;
}

/** Interval and labels of a whole-number axis from 0 to `max` of about `splitNumber` steps. */
export function whole_number_axis(
  max: number,
  splitNumber = 5,
): { interval: number; formatter: (value: number) => string } {
  const interval = whole_step(max, splitNumber);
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
  return helper.createScale([0, greatest], { ...model.option, max: null }).getExtent()[1];
}

// The room a step of a 3D axis takes in a viewport that high, from the default camera (px of the
// viewport's height a step): the amplitude axis stands up the box's short side, the frequency and
// time axes lie along its floor.
const UPRIGHT_STEP_ROOM = 60;
const FLAT_STEP_ROOM = 35;

/** About how many steps a 3D axis takes in a viewport `height` px high: 2 to 5, fewer on a small
 * box, so that its labels keep apart. */
export const axis3d_split_number = (height: number, upright: boolean): number =>
  Math.max(2, Math.min(5, Math.floor(height / (upright ? UPRIGHT_STEP_ROOM : FLAT_STEP_ROOM))));

/** How a 3D value axis lays out its labels: its bounds (null: its own), steps and label text. */
export interface ValueAxisLayout {
  min?: number | null;
  max?: number | null;
  interval?: number;
  splitNumber?: number;
  formatter?: (value: number) => string;
}

/** The labels a 3D value axis over data from `extent` draws, worked out as the chart does it. */
export function value_axis_labels(extent: [number, number], axis: ValueAxisLayout): string[] {
  if (!extent.every(Number.isFinite)) return [];
  const { formatter, ...bounds } = axis;
  const scale = helper.createScale(extent, { type: 'value', ...bounds });
  return scale.getTicks().map((tick) => (formatter ? formatter(tick.value) : scale.getLabel(tick)));
}

// The labels' and names' type on the 3D axes, and the line heights that hold their glyphs whole
// (a text drawn for the 3D box is cut to its line).
const LABEL_FONT = '11px sans-serif';
const LABEL_LINE = 16;
const NAME_SIZE = 12;
const NAME_LINE = 18;
const NAME_ROOM = 4;

export const axis3d_label_style = (color: string) => ({ fontSize: 11, lineHeight: LABEL_LINE, color });

/** What of a 3D value axis follows its box's size: its steps, its labels' text and its name. */
export interface Axis3dLayout {
  interval?: number;
  splitNumber?: number;
  axisLabel?: { formatter: (value: number) => string };
  nameTextStyle: Record<string, unknown>;
}

export type Axes3d<T> = Record<'xAxis3D' | 'yAxis3D' | 'zAxis3D', T>;

/**
 * That part of the three 3D value axes, each over data from its `extent` laid out as its `layout`,
 * their names in `color`. A name stands beside its axis' labels, on whichever side the chart draws
 * them (beside a steep axis, below or above a flat one), and near a corner of the box beside the
 * labels of the axes that meet there: its text keeps the widest label's width of the three axes and
 * a label's height of room on each side.
 */
export function axes3d_layout(
  axes: Axes3d<{ extent: [number, number]; layout: ValueAxisLayout }>,
  color: string,
): Axes3d<Axis3dLayout> {
  const labels = Object.values(axes).flatMap(({ extent, layout }) => value_axis_labels(extent, layout));
  const widest = labels.reduce((most, label) => Math.max(most, format.getTextRect(label, LABEL_FONT).width), 0);
  const across = Math.ceil(widest) + NAME_ROOM;
  const along = LABEL_LINE + NAME_ROOM;
  const nameTextStyle = { fontSize: NAME_SIZE, lineHeight: NAME_LINE, color, padding: [along, across, along, across] };
  const laid = ({ layout }: { layout: ValueAxisLayout }): Axis3dLayout => ({
    ...(layout.interval !== undefined ? { interval: layout.interval } : {}),
    ...(layout.splitNumber !== undefined ? { splitNumber: layout.splitNumber } : {}),
    ...(layout.formatter ? { axisLabel: { formatter: layout.formatter } } : {}),
    nameTextStyle,
  });
  return { xAxis3D: laid(axes.xAxis3D), yAxis3D: laid(axes.yAxis3D), zAxis3D: laid(axes.zAxis3D) };
}
