// The chart instance of a measurement chart view (`useChart`): built in its box for a main
// channel, display mode and theme (and built anew when one of them changes, keeping the zoom as
// the view asks), registered as the view's live chart, and updated in place with only the parts
// of the option that a new model changes. The box's size is followed apart (`useBoxSize`), for
// the model's layout.

import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import type { ECharts } from './echarts_setup';
import { useChart } from './use_chart';
import { startup_mark } from '../app/startup_marks';
import { follow_box } from './follow_box';
import type { ResolvedTheme } from '../types/measurement';
import type { ChartModel } from '../chart_options/chart_model';

interface ZoomNote {
  start?: number;
  end?: number;
  startValue?: number;
  endValue?: number;
}

function zoom_notes(chart: ECharts): ZoomNote[] {
  const zooms = (chart.getOption() as { dataZoom?: ZoomNote[] }).dataZoom ?? [];
  return zooms.map((z) => ({ start: z.start, end: z.end, startValue: z.startValue, endValue: z.endValue }));
}

const REPLACED = { replaceMerge: ['series', 'dataset', 'grid', 'xAxis', 'yAxis'] };

/**
 * Brings a chart from the option of `previous` to that of `next` in one setting of what changed:
 * another layout replaces the option whole; the points drawn for another range in view go with
 * the series, which read them again.
 */
export function apply_model(
  chart: Pick<ECharts, 'setOption'>,
  previous: ChartModel,
  next: ChartModel,
  tooltip: (m: ChartModel) => Record<string, unknown>,
): void {
  const p = previous.parts;
  const n = next.parts;
  if (p.layout !== n.layout) {
    chart.setOption({ ...next.option, tooltip: tooltip(next) }, REPLACED);
    return;
  }
  const update: Record<string, unknown> = {};
  if (p.dataset !== n.dataset) update.dataset = n.dataset.value;
  if (p.dataset !== n.dataset || p.series !== n.series) update.series = n.series.value;
  if (previous.cursor !== next.cursor) update.tooltip = tooltip(next);
  if (Object.keys(update).length > 0) chart.setOption(update);
}

/** The tooltip of a marker under the pointer, at the pointer's place in the window. */
export interface MarkerTip {
  html: string;
  x: number;
  y: number;
}

export interface ChartInstanceInputs {
  boxRef: RefObject<HTMLDivElement | null>;
  /** Set to the live chart while there is one. */
  chartRef: RefObject<ECharts | null>;
  model: ChartModel;
  tooltip: (m: ChartModel) => Record<string, unknown>;
  mainChannelId: string;
  displayMode: string;
  theme: ResolvedTheme;
  /** The zoom notes of a theme change are kept only for the same file. */
  sourceFilePath: string;
  onChartInstanceChange: (channelId: string, chart: ECharts | null) => void;
  /** A chart has been built (listen to it) / is about to go away. */
  onAttach: (chart: ECharts) => void;
  onRelease: () => void;
  onMarkerTip: (tip: MarkerTip | null) => void;
  /** The chart's texts, data or place changed in place: its tooltips no longer stand where they read. */
  onContextChange: () => void;
}

export interface ChartInstance {
  /** Notes the x zoom window, to be applied to the chart built for another display mode. */
  keepZoomForModeChange: () => void;
}

export function useChartInstance(inputs: ChartInstanceInputs): ChartInstance {
  const { boxRef, chartRef, model, mainChannelId, displayMode, theme, sourceFilePath } = inputs;
  const latest = useRef(inputs);
  latest.current = inputs;
  // A render at once after a chart is made: the effects of the render that made it (its box
  // measured) run before the first frame, so that the chart is first drawn at its box's size.
  const [, setGeneration] = useState(0);
  const pendingZoom = useRef<ZoomNote[] | null>(null);
  const themeNotes = useRef<{ theme: ResolvedTheme; path: string; notes: ZoomNote[] } | null>(null);

  useChart<ChartModel>({
    box: boxRef,
    chartRef,
    theme,
    key: JSON.stringify([mainChannelId, displayMode]),
    option: model,
    set: (chart, next, previous) => {
      const { tooltip } = latest.current;
      if (!previous) {
        chart.setOption({ ...next.option, tooltip: tooltip(next) });
        return;
      }
      apply_model(chart, previous, next, tooltip);
      if (previous.parts.layout !== next.parts.layout || previous.parts.dataset !== next.parts.dataset)
        latest.current.onContextChange();
    },
    made: (chart) => {
      startup_mark('first-chart');
      latest.current.onAttach(chart);
      const notes = themeNotes.current;
      const zoom = pendingZoom.current;
      pendingZoom.current = null;
      const applyZoom = (list: ZoomNote[]) =>
        list.forEach((z, i) => chart.dispatchAction({ type: 'dataZoom', dataZoomIndex: i, ...z }));
      if (zoom) applyZoom(zoom);
      else if (notes && notes.theme !== theme && notes.path === latest.current.sourceFilePath) applyZoom(notes.notes);
      follow_markers(chart, latest);
      latest.current.onChartInstanceChange(mainChannelId, chart);
      setGeneration((g) => g + 1);
      return () => {
        themeNotes.current = { theme, path: latest.current.sourceFilePath, notes: zoom_notes(chart) };
        latest.current.onRelease();
        latest.current.onChartInstanceChange(mainChannelId, null);
      };
    },
    // The library's restore goes back to the first options: put back the current axes, tooltip
    // and markers, then fit the chart to its box again.
    restore: (chart, shown) => {
      const current = shown ?? latest.current.model;
      chart.setOption({ ...current.option, tooltip: latest.current.tooltip(current) }, REPLACED);
      chart.resize();
    },
  });

  useEffect(() => {
    themeNotes.current = null;
  }, [sourceFilePath]);

  const keepZoomForModeChange = useCallback(() => {
    const chart = chartRef.current;
    if (!chart || chart.isDisposed()) return;
    const first = zoom_notes(chart)[0];
    if (first)
      pendingZoom.current = [
        { start: first.start, end: first.end },
        { start: first.start, end: first.end },
      ];
  }, [chartRef]);

  return { keepZoomForModeChange };
}

// The tooltip of a harmonic or identified-peak marker under the pointer, and the whole text of an
// axis name that was cut to its room.
function follow_markers(chart: ECharts, latest: RefObject<ChartInstanceInputs>): void {
  type MarkerEvent = {
    componentType?: string;
    targetType?: string;
    name?: string;
    data?: { tip?: string };
    event?: { event?: MouseEvent };
  };
  const isMarker = (e: MarkerEvent) => e.componentType === 'markLine' || e.componentType === 'markPoint';
  const nameTip = (e: MarkerEvent) =>
    e.targetType === 'axisName' && e.name !== undefined ? latest.current.model.nameTips.get(e.name) : undefined;
  chart.on('mouseover', (e: unknown) => {
    const m = e as MarkerEvent;
    const pointer = m.event?.event;
    if (!pointer) return;
    if (isMarker(m) && m.data?.tip)
      latest.current.onMarkerTip({ html: m.data.tip, x: pointer.clientX, y: pointer.clientY });
    const whole = nameTip(m);
    if (whole)
      latest.current.onMarkerTip({
        html: `<div class="whole-text">${whole}</div>`,
        x: pointer.clientX,
        y: pointer.clientY,
      });
  });
  chart.on('mouseout', (e: unknown) => {
    const m = e as MarkerEvent;
    if (isMarker(m) || nameTip(m)) latest.current.onMarkerTip(null);
  });
}

/** The size of a chart's box in whole pixels, followed as it resizes. */
export function useBoxSize(boxRef: RefObject<HTMLDivElement | null>): { width: number; height: number } {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const measure = () => {
      const width = Math.round(box.clientWidth);
      const height = Math.round(box.clientHeight);
      setSize((s) => (s.width === width && s.height === height ? s : { width, height }));
    };
    measure();
    return follow_box(box, () => null, measure);
  }, [boxRef]);
  return size;
}
