// What every chart's axes do unless their option says otherwise: the labels of a value or log axis,
// of its axis pointer and the zoom slider's labels are plain numbers ("." as the decimal point, no
// digit grouping), whatever the charting library would do by default; and a 2D axis leaves out a
// label that would overlap another (the last tick beside the end label of a fixed range, say).
// A tooltip is marked as one of the page's (class `korvane-tooltip`, which the stylesheet hides
// under overlays and dialogs) and, unless it is placed over the page by its chart, kept inside its
// chart's box. Options pass through `with_option_defaults` on their way to a chart (init_chart).

import { general_format, plain_number } from '../format/number_format';

type Obj = Record<string, unknown>;

const AXIS_KEYS = [
  'xAxis',
  'yAxis',
  'singleAxis',
  'radiusAxis',
  'angleAxis',
  'parallelAxis',
  'xAxis3D',
  'yAxis3D',
  'zAxis3D',
];
// Axis kinds whose type defaults to a value axis when not given.
const VALUE_BY_DEFAULT = new Set(['yAxis', 'radiusAxis', 'xAxis3D', 'yAxis3D', 'zAxis3D', 'singleAxis']);

const is_obj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The axis pointer's label: the page's general format for cursor values. */
export const pointer_label = (p: { value?: unknown }): string =>
  typeof p.value === 'number' && Number.isFinite(p.value) ? general_format(p.value) : '';

function plain_axis(axis: Obj, key: string): Obj {
  const flat = !key.endsWith('3D');
  const type = axis.type;
  if (!(type === 'value' || type === 'log' || (type === undefined && VALUE_BY_DEFAULT.has(key)))) return axis;
  const label = is_obj(axis.axisLabel) ? axis.axisLabel : {};
  const pointer = is_obj(axis.axisPointer) ? axis.axisPointer : {};
  const pointerLabel = is_obj(pointer.label) ? pointer.label : {};
  return {
    ...axis,
    axisLabel: {
      ...label,
      ...(label.formatter === undefined ? { formatter: plain_number } : {}),
      ...(flat && label.hideOverlap === undefined ? { hideOverlap: true } : {}),
    },
    axisPointer:
      pointerLabel.formatter === undefined
        ? { ...pointer, label: { ...pointerLabel, formatter: pointer_label } }
        : pointer,
  };
}

/** The option with these defaults wherever it leaves the library's own. */
export function with_option_defaults<T>(option: T): T {
  if (!is_obj(option)) return option;
  let out: Obj | null = null;
  const put = (key: string, value: unknown) => {
    out ??= { ...(option as Obj) };
    out[key] = value;
  };
  for (const key of AXIS_KEYS) {
    const axes = option[key];
    if (Array.isArray(axes))
      put(
        key,
        axes.map((a) => (is_obj(a) ? plain_axis(a, key) : a)),
      );
    else if (is_obj(axes)) put(key, plain_axis(axes, key));
  }
  const zooms = option.dataZoom;
  if (Array.isArray(zooms)) {
    put(
      'dataZoom',
      zooms.map((z) =>
        is_obj(z) && z.type === 'slider' && z.labelFormatter === undefined ? { ...z, labelFormatter: plain_slider } : z,
      ),
    );
  }
  const tooltip = option.tooltip;
  if (is_obj(tooltip)) {
    put('tooltip', {
      ...tooltip,
      className: tooltip.className === undefined ? TOOLTIP_CLASS : `${String(tooltip.className)} ${TOOLTIP_CLASS}`,
      ...(tooltip.appendTo === undefined && tooltip.confine === undefined ? { confine: true } : {}),
    });
  }
  return (out ?? option) as T;
}

/** The class of every tooltip of the page. */
export const TOOLTIP_CLASS = 'korvane-tooltip';

const plain_slider = (value: number): string => general_format(value);
