// The ECharts option of a measurement chart, built from the view's inputs: series with their
// converted points, one plot area (overlay) or one per channel (stacked), axes, zoom, toolbox,
// harmonic and relative-reference marker lines, and the cursor tooltip. On screen a long series is
// drawn from its display series, made for the range in view; the model keeps every point for the
// cursor and its readings.

import { format, type EChartsCoreOption } from 'echarts/core';
import type { Locale } from '../locales/types';
import type {
  ChartDisplayMode,
  MeasurementChannel,
  ResolvedTheme,
  RotationStatus,
  SpectrumXAxisUnit,
} from '../types/measurement';
import { fixed } from '../format/number_format';
import { chart_toolbox_features } from './toolbox';
import { channel_colour, frequency_resolution, is_spectrum_chart, is_time_like } from './channels';
import { convert_points, type Series } from './points';
import { DISPLAY_POINTS, display_series, type XRange } from './decimation';
import { OVERLAY_GRID, SLIDER, STACKED, stacked_areas } from './layout';
import { x_axis_label, x_axis_name, y_axis_name } from './axes';
import { canvas_text } from './canvas_text';
import { composed_text, type TextPart } from '../format/file_text';
import { parts_html } from '../format/html';
import { harmonic_markers, marker_label_places, type HarmonicMarker, type MarkerLabelPlace } from './harmonics';
import { AMPLITUDE_AXIS_UNIT, least_span_axis } from './least_span';
import type { CursorConditions } from './cursor/cursor_conditions';
import type { ChartKind } from './cursor/relative_cursor';

export interface IdentifiedPeakMarker {
  id: string;
  name: string;
  coord: [number, number];
  value: number;
  tooltipText: string;
}

export interface ChartModelInput {
  t: Locale;
  theme: ResolvedTheme;
  channels: MeasurementChannel[];
  visibleIds: string[];
  displayMode: ChartDisplayMode;
  displayAmplitudeType: string;
  logAmplitude: boolean;
  unit: SpectrumXAxisUnit;
  ordersReferenceHz: number | null;
  rotationFrequencyHz: number | null;
  rotationStatus: RotationStatus;
  harmonicCount: number;
  harmonicMarkersEnabled: boolean;
  colourPreferences: Record<string, string>;
  boxHeight: number;
  /** The width of the chart's box (0 before it is known): axis names are cut to the room it gives them. */
  boxWidth: number;
  /** The x zoom window in percent of the axis (the harmonic labels are placed in what is in view). */
  xWindow: { start: number; end: number };
  /**
   * The x range in view on each x axis, by axis index (none there: the whole axis), as the chart
   * reports it: a long series is drawn from its display series for that range. Absent, every
   * point is drawn (an exported image).
   */
  xInView?: readonly (XRange | null)[];
  cursor: CursorConditions;
  relativeReference: number | null;
  identifiedPeakMarkers: IdentifiedPeakMarker[];
  /** Toolbox actions of the view. */
  onCopy: () => void;
  onSave: () => void;
}

/** A part of the chart's option with the inputs it was built from. */
export interface ChartPart<T> {
  inputs: readonly unknown[];
  value: T;
}

export interface ChartModel {
  option: EChartsCoreOption;
  /**
   * The option in parts, each kept from the previous model (the same object) while its inputs
   * are the same: a chart that gets a new model applies only the parts that changed.
   */
  parts: {
    points: ChartPart<Series[]>;
    dataset: ChartPart<object[]>;
    layout: ChartPart<EChartsCoreOption>;
    series: ChartPart<object[]>;
  };
  spectrumChart: boolean;
  timeLike: boolean;
  kind: ChartKind;
  /** Converted points of every available channel (also for hidden ones), by series index. */
  points: Series[];
  /** Series indices of the visible channels, in the available order. */
  visible: number[];
  /** Plot-area index of each series. */
  gridOf: number[];
  stacked: boolean;
  cursor: CursorConditions;
  /** Line colour of each series. */
  colours: string[];
  /** The axis names cut to their room (as drawn), each with its whole text as tooltip HTML. */
  nameTips: ReadonlyMap<string, string>;
}

const extents = new WeakMap<object, { lo: number; hi: number }>();

/** The smallest and the largest x of points (±Infinity for none), worked out once for them. */
function x_extent(points: Series): { lo: number; hi: number } {
  let e = extents.get(points.x);
  if (!e) {
    let lo = Infinity;
    let hi = -Infinity;
    for (const x of points.x) {
      if (x < lo) lo = x;
      if (x > hi) hi = x;
    }
    e = { lo, hi };
    extents.set(points.x, e);
  }
  return e;
}

function largest_x(points: Series[]): number | undefined {
  const max = points.reduce((v, p) => Math.max(v, x_extent(p).hi), -Infinity);
  return Number.isFinite(max) ? max : undefined;
}

const largest = new WeakMap<object, number>();

/** The largest finite value, not below 0, worked out once for the values. */
function largest_finite(values: readonly (number | null)[]): number {
  let max = largest.get(values);
  if (max === undefined) {
    max = 0;
    for (const v of values) if (v != null && v > max && Number.isFinite(v)) max = v;
    largest.set(values, max);
  }
  return max;
}

const NO_POINTS: Series = { x: new Float64Array(0), y: new Float64Array(0) };

function part<T>(previous: ChartPart<T> | undefined, inputs: readonly unknown[], build: () => T): ChartPart<T> {
  if (
    previous &&
    previous.inputs.length === inputs.length &&
    previous.inputs.every((v, i) => Object.is(v, inputs[i]))
  ) {
    return previous;
  }
  return { inputs, value: build() };
}

/**
 * The chart's option for its inputs. With the previous model, every part whose inputs are the
 * same is taken over from it; inputs that do not apply to the chart (the x unit, amplitude type
 * and running speed of a chart without spectra, say) do not count.
 */
export function build_chart_model(m: ChartModelInput, previous: ChartModel | null = null): ChartModel {
  const main = m.channels[0];
  const spectrumChart = is_spectrum_chart(m.channels);
  const timeLike = is_time_like(main);
  const kind: ChartKind = spectrumChart ? 'spectrum' : timeLike ? 'time' : 'other';
  const unit: SpectrumXAxisUnit = spectrumChart ? m.unit : 'Hz';
  const ordersReferenceHz = unit === 'Orders' ? m.ordersReferenceHz : null;
  const amplitudeType = m.channels.some((c) => c.dataType === 'spectrum') ? m.displayAmplitudeType : '';
  const logAmplitude = spectrumChart && m.logAmplitude;
  const visibleSet = new Set(m.visibleIds);
  let visible = m.channels.map((c, i) => (visibleSet.has(c.id) ? i : -1)).filter((i) => i >= 0);
  if (visible.length === 0) visible = m.channels.map((_, i) => i);
  const visibleKey = visible.join(',');
  const stacked = m.displayMode === 'stacked';
  const gridOf = m.channels.map((_, i) => (stacked ? i : 0));
  const boxHeight = stacked ? m.boxHeight : 0;
  // The number of intervals each y axis is asked for, by the height of its plot.
  const ySplits = stacked
    ? stacked_areas(m.boxHeight, visible.length).map((a) => y_split_number(a.height))
    : [y_split_number(m.boxHeight - OVERLAY_GRID.top - OVERLAY_GRID.bottom)];
  const colours = m.channels.map((channel, i) => channel_colour(channel.name, i, m.colourPreferences, m.theme));
  const prev = previous?.parts;

  const points = part(prev?.points, [m.channels, amplitudeType, unit, ordersReferenceHz], () =>
    m.channels.map((c) => convert_points(c, amplitudeType, unit, ordersReferenceHz)),
  );
  // Points go to the library as plain columns (it reads no typed arrays here): no per-point
  // arrays for it to copy or walk. A long series goes as its display series for the range in view
  // on its axis, so only those of long series count.
  const inView = m.xInView;
  const windowOf = (i: number) => inView?.[gridOf[i]] ?? null;
  const long = visible.filter((i) => points.value[i].x.length > DISPLAY_POINTS);
  const windowsKey = inView ? long.map((i) => `${i}:${windowOf(i)?.join() ?? ''}`).join(';') : 'all';
  const dataset = part(prev?.dataset, [m.channels, points.value, visibleKey, windowsKey], () =>
    m.channels.map((channel, i) => {
      const pts = !visible.includes(i)
        ? NO_POINTS
        : inView
          ? display_series(points.value[i], windowOf(i))
          : points.value[i];
      return { id: channel.id, dimensions: ['x', 'y'], source: { x: Array.from(pts.x), y: Array.from(pts.y) } };
    }),
  );
  const names = axis_names(m, spectrumChart, timeLike, unit, ordersReferenceHz, amplitudeType);
  const layout = part(
    prev?.layout,
    [
      names.x,
      names.y.join('\u0000'),
      m.t,
      m.channels,
      points.value,
      visibleKey,
      stacked,
      boxHeight,
      ySplits.join(),
      unit,
      ordersReferenceHz,
      logAmplitude,
      amplitudeType,
      m.cursor.synchronized,
      m.onCopy,
      m.onSave,
    ],
    () =>
      chart_layout(m, {
        spectrumChart,
        timeLike,
        unit,
        ordersReferenceHz,
        amplitudeType,
        logAmplitude,
        visible,
        stacked,
        points: points.value,
        names,
        ySplits,
      }),
  );
  const harmonicsOn = spectrumChart && m.harmonicMarkersEnabled;
  const harmonics = harmonicsOn
    ? harmonic_markers({
        enabled: main.x.length > 0,
        unit,
        rotationFrequencyHz: m.rotationFrequencyHz,
        ordersReferenceHz,
        harmonicCount: m.harmonicCount,
        status: m.rotationStatus,
        statusText: m.rotationStatus === 'measured' ? m.t.status.measured : m.t.status.entered,
        fmaxHz: largest_finite(main.x),
      })
    : [];
  const labelPlaces = marker_label_places(harmonics, marker_view(m, points.value, visible, stacked), label_length);
  const reference = m.cursor.relativeActive ? m.relativeReference : null;
  const series = part(
    prev?.series,
    [
      m.t,
      m.channels,
      points.value,
      visibleKey,
      stacked,
      colours.join(),
      harmonicsOn,
      harmonicsOn && unit,
      harmonicsOn && ordersReferenceHz,
      harmonicsOn && m.rotationFrequencyHz,
      harmonicsOn && m.harmonicCount,
      harmonicsOn && m.rotationStatus,
      harmonicsOn && JSON.stringify(labelPlaces),
      reference,
      reference !== null && m.cursor.synchronized,
      spectrumChart && m.identifiedPeakMarkers,
    ],
    () =>
      chart_series(m, {
        spectrumChart,
        timeLike,
        unit,
        ordersReferenceHz,
        visible,
        stacked,
        gridOf,
        colours,
        points: points.value,
        reference,
        harmonics,
        labelPlaces,
      }),
  );

  const option: EChartsCoreOption = { ...layout.value, dataset: dataset.value, series: series.value };
  return {
    option,
    parts: { points, dataset, layout, series },
    spectrumChart,
    timeLike,
    kind,
    points: points.value,
    visible,
    gridOf,
    stacked,
    cursor: m.cursor,
    colours,
    nameTips: names.cut,
  };
}

interface Derived {
  spectrumChart: boolean;
  timeLike: boolean;
  unit: SpectrumXAxisUnit;
  ordersReferenceHz: number | null;
  visible: number[];
  stacked: boolean;
  points: Series[];
}

// The room the toolbox takes at the chart's upper right (its five icons from 12 px off the right
// edge), with a gap before it, beside the y axis name.
const TOOLBOX_ROOM = 172;

interface AxisNames {
  x: string;
  /** The y axis name of each channel's plot area. */
  y: string[];
  /** The names cut to their room, each with its whole text as tooltip HTML. */
  cut: Map<string, string>;
}

/**
 * The axis names as the canvas draws them: their units from the file isolated, and cut to the
 * room the box gives them (the x name under its plot, the y name from the plot's left edge to the
 * toolbox).
 */
function axis_names(
  m: ChartModelInput,
  spectrumChart: boolean,
  timeLike: boolean,
  unit: SpectrumXAxisUnit,
  ordersReferenceHz: number | null,
  amplitudeType: string,
): AxisNames {
  const main = m.channels[0];
  const width = m.boxWidth > 0 ? m.boxWidth : Infinity;
  const x = x_axis_name(m.t, {
    spectrumChart,
    timeLike,
    unit,
    ordersReferenceHz,
    resolutionHz: spectrumChart ? frequency_resolution(main) : null,
    main,
  });
  const cut = new Map<string, string>();
  const fitted = (parts: TextPart[], room: number) => {
    const shown = canvas_text(parts, room);
    if (shown !== composed_text(parts)) cut.set(shown, parts_html(parts, false));
    return shown;
  };
  return {
    x: fitted(x, width - OVERLAY_GRID.left - OVERLAY_GRID.right),
    y: m.channels.map((c) =>
      fitted(y_axis_name(m.t, c.yUnit, spectrumChart, amplitudeType), width - OVERLAY_GRID.left - TOOLBOX_ROOM),
    ),
    cut,
  };
}

const MARKER_LABEL_SIZE = 10;
const label_length = (text: string) => format.getTextRect(text, `${MARKER_LABEL_SIZE}px sans-serif`).width;

/** The stretch of the x axis in view on the first channel's plot area, which holds the markers. */
function marker_view(m: ChartModelInput, points: Series[], visible: number[], stacked: boolean) {
  const fixedRange = m.channels[0].xUnit === 'Hz' || is_time_like(m.channels[0]);
  const lo = points.reduce((v, p) => Math.min(v, x_extent(p).lo), Infinity);
  const hi = points.reduce((v, p) => Math.max(v, x_extent(p).hi), -Infinity);
  const xMin = fixedRange ? 0 : lo;
  const span = hi - xMin;
  const place = visible.indexOf(0);
  const height = !stacked
    ? m.boxHeight - OVERLAY_GRID.top - OVERLAY_GRID.bottom
    : place < 0
      ? 0
      : stacked_areas(m.boxHeight, visible.length)[place].height;
  return {
    xMin: xMin + (span * m.xWindow.start) / 100,
    xMax: xMin + (span * m.xWindow.end) / 100,
    left: OVERLAY_GRID.left,
    width: m.boxWidth - OVERLAY_GRID.left - OVERLAY_GRID.right,
    height,
  };
}

/** The intervals asked of a y axis in a plot `height` px high: about one every 22 px, 1 to 5. */
export const y_split_number = (height: number): number => Math.max(1, Math.min(5, Math.floor(height / 22)));

/** Plot areas, axes, zoom, toolbox and the axis pointer. */
function chart_layout(
  m: ChartModelInput,
  d: Derived & { amplitudeType: string; logAmplitude: boolean; names: AxisNames; ySplits: number[] },
): EChartsCoreOption {
  const main = m.channels[0];
  const { spectrumChart, timeLike, unit, visible, stacked } = d;
  const fixedRange = main.xUnit === 'Hz' || timeLike;
  const xMax = fixedRange ? largest_x(d.points) : undefined;
  const xName = d.names.x;
  const rpmLabels = spectrumChart && unit === 'RPM';
  const xAxisBase = {
    type: 'value',
    nameLocation: 'middle',
    nameGap: 28,
    min: fixedRange ? 0 : undefined,
    max: xMax,
    axisLabel: { formatter: (v: number) => x_axis_label(v, rpmLabels), hideOverlap: true },
    splitLine: { show: true },
  };
  const yAxisFor = (channel: MeasurementChannel, splitNumber: number) => {
    const base = {
      nameLocation: 'end',
      nameGap: 12,
      nameTextStyle: { align: 'left' },
      splitNumber,
      // A label's line as high as its glyphs: labels too close to show apart are left out.
      axisLabel: { hideOverlap: true, lineHeight: 14 },
    };
    if (spectrumChart) {
      return d.logAmplitude ? { ...base, type: 'log', logBase: 10 } : { ...base, type: 'value', min: 0 };
    }
    if (channel.dataType === 'spectrum') return { ...base, type: 'value', min: 0 };
    return {
      ...base,
      type: 'value',
      scale: true,
      ...least_span_axis(channel.dataType === 'rpm' ? 1 : AMPLITUDE_AXIS_UNIT),
    };
  };

  let grid: object[];
  let xAxis: object[];
  let yAxis: object[];
  if (!stacked) {
    grid = [{ ...OVERLAY_GRID, containLabel: false }];
    xAxis = [{ ...xAxisBase, name: xName }];
    yAxis = [{ ...yAxisFor(main, d.ySplits[0]), name: d.names.y[0] }];
  } else {
    const areas = stacked_areas(m.boxHeight, visible.length);
    const lastVisible = visible[visible.length - 1];
    grid = [];
    xAxis = [];
    yAxis = [];
    m.channels.forEach((channel, i) => {
      const place = visible.indexOf(i);
      const shown = place >= 0;
      const area = shown ? areas[place] : null;
      grid.push(
        area
          ? { left: STACKED.left, right: STACKED.right, top: area.top, height: area.height }
          : { left: STACKED.left, right: STACKED.right, top: '110%', height: 0 },
      );
      const last = i === lastVisible;
      xAxis.push({
        ...xAxisBase,
        gridIndex: i,
        show: shown,
        name: last ? xName : '',
        axisLabel: { ...xAxisBase.axisLabel, show: last },
      });
      const y = yAxisFor(channel, d.ySplits[Math.max(0, place)] ?? 1);
      yAxis.push({
        ...y,
        gridIndex: i,
        show: shown,
        scale: channel.dataType !== 'spectrum',
        name: place === 0 ? d.names.y[i] : '',
      });
    });
  }
  const zoomAxes = stacked ? visible : [0];
  // An axis whose name was cut reports the pointer over it, for the tooltip of the whole name.
  const withTip = (axis: object) =>
    d.names.cut.has((axis as { name: string }).name) ? { ...axis, triggerEvent: true } : axis;
  return {
    animation: false,
    grid,
    xAxis: xAxis.map(withTip),
    yAxis: yAxis.map(withTip),
    dataZoom: [
      { type: 'inside', id: 'inside', xAxisIndex: zoomAxes },
      { type: 'slider', id: 'slider', xAxisIndex: zoomAxes, bottom: SLIDER.bottom, height: SLIDER.height },
    ],
    toolbox: { right: 12, top: 0, feature: chart_toolbox_features(m.t.chart, m.onCopy, m.onSave) },
    // The cursor is drawn on a layer of its own, so a pointer move repaints only that layer.
    axisPointer: { zlevel: 1, link: m.cursor.synchronized ? [{ xAxisIndex: 'all' }] : [] },
  };
}

/**
 * One line series per channel with its marker lines (harmonics on the first, the relative
 * reference) and the identified-peak markers on the first. Every series names its marker lines
 * and points, none when it has none, so that a series-only update also takes markers away.
 */
function chart_series(
  m: ChartModelInput,
  d: Derived & {
    gridOf: number[];
    colours: string[];
    reference: number | null;
    harmonics: HarmonicMarker[];
    labelPlaces: MarkerLabelPlace[];
  },
): object[] {
  const { spectrumChart, timeLike, visible, stacked, gridOf, colours, points, harmonics, labelPlaces } = d;
  const referenceLine =
    d.reference !== null
      ? {
          name: 'relative-cursor-reference',
          xAxis: d.reference,
          lineStyle: { color: '#d32f2f', type: 'solid', width: 1.4, opacity: 0.95 },
          label: { show: false },
          emphasis: {
            label: {
              show: true,
              color: '#d32f2f',
              fontWeight: 'bold',
              formatter: fixed(d.reference, timeLike ? 6 : 3),
            },
          },
        }
      : null;
  const referenceOn = (i: number) =>
    referenceLine !== null &&
    (stacked ? (m.cursor.synchronized || visible.length === 1) && visible.includes(i) : i === 0);
  const peaks = spectrumChart ? m.identifiedPeakMarkers : [];

  return m.channels.map((channel, i) => {
    const shown = visible.includes(i);
    const count = shown ? points[i].x.length : 0;
    const lines: object[] = [];
    if (i === 0) {
      harmonics.forEach((h, k) => {
        const place = labelPlaces[k];
        lines.push({
          name: h.name,
          xAxis: h.x,
          lineStyle: { type: h.solid ? 'solid' : 'dashed', width: h.width, opacity: h.opacity, color: '#d9822b' },
          label: {
            show: place.show,
            position: place.right ? 'insideEndBottom' : 'insideEndTop',
            fontSize: MARKER_LABEL_SIZE,
            lineHeight: 12,
            formatter: place.text,
            color: '#c0661a',
          },
          tip: h.tooltip,
        });
      });
    }
    if (referenceOn(i)) lines.push(referenceLine!);
    const marks =
      i === 0 ? peaks.map((k) => ({ name: k.name, coord: k.coord, value: k.value, tip: k.tooltipText })) : [];
    return {
      type: 'line',
      id: channel.id,
      name: channel.name,
      xAxisIndex: gridOf[i],
      yAxisIndex: gridOf[i],
      datasetIndex: i,
      encode: { x: 'x', y: 'y' },
      showSymbol: false,
      symbol: 'none',
      animation: false,
      // Long series are drawn thinned to the min and max of each pixel bucket; the points stay whole.
      sampling: timeLike || count >= 2000 ? 'minmax' : undefined,
      lineStyle: { width: i === 0 ? 1.5 : 1.2 },
      color: colours[i],
      emphasis: { disabled: true },
      markLine: { symbol: ['none', 'none'], precision: 12, animation: false, silent: false, data: lines },
      markPoint: { symbol: 'diamond', symbolSize: 12, animation: false, label: { show: false }, data: marks },
    };
  });
}
