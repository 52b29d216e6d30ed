// Every chart of the recorder view (`useChart`): an option drawn in a box that fills its container
// (the whole option replaced on each change), following the box's size; with peak points, a hover
// that snaps the axis pointer and tooltip to the highest peak within ±8 px of the pointer. Elements of
// the page may lie under its (transparent) canvas and over it (a block's marks, BlockMarks).

import { useEffect, useMemo, useRef, type CSSProperties, type ReactNode, type RefObject } from 'react';
// The recorder's chart parts and themes, registered by this import.
import './recorder_echarts';
import type { ECharts } from './recorder_echarts';
import { zrUtil } from 'echarts/core';
import { useChart } from '../../charts/use_chart';
import { frame_batch } from '../../charts/frame_batch';
import { pick_peak_in_pixel_window, type XYColumns } from '../../chart_options/cursor/peak_snap';
import { nearest_index } from '../../format/sorted_search';
import type { ResolvedTheme } from '../../types/measurement';

export type ChartEvents = Record<string, (event: unknown, chart: ECharts) => void>;

// The whole option, in place of the chart's. Its series' point lists are made for it and not
// changed afterwards, so the library takes them as they are instead of copying them point by
// point (a copy of every point is most of the time a long series costs it).
function set_option(chart: ECharts, option: Record<string, unknown>, lazyUpdate: boolean): void {
  const series = option.series;
  for (const s of Array.isArray(series) ? series : [series]) {
    const data = (s as { data?: unknown } | undefined)?.data;
    if (Array.isArray(data)) zrUtil.setAsPrimitive(data);
  }
  chart.setOption(option, { notMerge: true, lazyUpdate });
}

// The hover over a chart with peak points: the pointer's latest place read at the next frame,
// the axis pointer and tooltip snapped to the highest peak within ±8 px of it (else to the nearest
// point), and both hidden when the pointer leaves. Returns the function that drops a frame asked for.
function follow_peaks(chart: ECharts, peaks: RefObject<XYColumns>): () => void {
  let pending: [number, number] | null = null;
  const hide = () => {
    chart.dispatchAction({ type: 'hideTip' });
    chart.dispatchAction({ type: 'updateAxisPointer', currTrigger: 'leave' });
  };
  const hover = frame_batch(() => {
    const pos = pending;
    pending = null;
    const points = peaks.current;
    if (!pos || points.x.length === 0 || chart.isDisposed()) return;
    if (!chart.containPixel({ gridIndex: 0 }, pos)) return hide();
    const x = chart.convertFromPixel({ xAxisIndex: 0 }, pos[0]) as number;
    const a = chart.convertFromPixel({ xAxisIndex: 0 }, pos[0] - 8) as number;
    const b = chart.convertFromPixel({ xAxisIndex: 0 }, pos[0] + 8) as number;
    if (![x, a, b].every(Number.isFinite)) return hide();
    const hit = pick_peak_in_pixel_window([
      { points, seriesIndex: 0, gridIndex: 0, low: Math.min(a, b), high: Math.max(a, b) },
    ]);
    const index = hit ? hit.dataIndex : nearest_index(points.x, x);
    if (index < 0 || !Number.isFinite(points.x[index]) || !Number.isFinite(points.y[index])) return hide();
    const px = chart.convertToPixel({ seriesIndex: 0 }, [points.x[index], points.y[index]]) as number[] | undefined;
    if (!px || !px.every(Number.isFinite)) return hide();
    chart.dispatchAction({ type: 'updateAxisPointer', x: px[0], y: px[1] });
    chart.dispatchAction({ type: 'showTip', seriesIndex: 0, dataIndex: index });
  });
  const zr = chart.getZr();
  zr.on('mousemove', (e: { offsetX: number; offsetY: number }) => {
    if (peaks.current.x.length === 0) return;
    pending = [e.offsetX, e.offsetY];
    hover.request();
  });
  zr.on('globalout', () => {
    if (peaks.current.x.length === 0) return;
    hover.cancel();
    pending = null;
    hide();
  });
  return hover.cancel;
}

export interface RecorderChartProps {
  option: Record<string, unknown>;
  theme: ResolvedTheme;
  className?: string;
  style?: CSSProperties;
  peakPoints?: readonly (readonly [number, number])[] | null;
  onEvents?: ChartEvents;
  testId?: string;
  /** Elements under and over the chart's canvas, in a box of the chart's size. */
  under?: ReactNode;
  over?: ReactNode;
}

export function RecorderChart({
  option,
  theme,
  className,
  style,
  peakPoints,
  onEvents,
  testId,
  under,
  over,
}: RecorderChartProps): ReactNode {
  const boxRef = useRef<HTMLDivElement>(null);
  // The peak points as columns, the form the snapping search takes.
  const columns = useMemo<XYColumns>(() => {
    const n = peakPoints?.length ?? 0;
    const x = new Float64Array(n);
    const y = new Float64Array(n);
    for (let i = 0; i < n; i++) {
      const [px, py] = peakPoints![i];
      x[i] = typeof px === 'number' ? px : NaN;
      y[i] = typeof py === 'number' ? py : NaN;
    }
    return { x, y };
  }, [peakPoints]);
  const peaks = useRef<XYColumns>(columns);
  peaks.current = columns;
  const hasPeaks = columns.x.length > 0;
  const eventsRef = useRef(onEvents);
  eventsRef.current = onEvents;
  // The chart, made anew for a theme: each option replaces the one it shows whole (set at once
  // while the peak hover reads the chart, else at the library's next frame); the peak hover.
  const chartRef = useRef<ECharts | null>(null);
  useChart({
    box: boxRef,
    chartRef,
    theme,
    option,
    set: (chart, next, previous) => set_option(chart, next, previous !== null && !hasPeaks),
    made: (chart) => follow_peaks(chart, peaks),
  });

  // The chart's events, as the current handlers name them.
  const eventNames = Object.keys(onEvents ?? {})
    .sort()
    .join(' ');
  useEffect(() => {
    const chart = chartRef.current;
    if (!chart || !eventNames) return;
    const handlers = eventNames
      .split(' ')
      .map((name) => [name, (e: unknown) => eventsRef.current?.[name]?.(e, chart)] as const);
    for (const [name, handler] of handlers) chart.on(name, handler);
    return () => {
      if (!chart.isDisposed()) for (const [name, handler] of handlers) chart.off(name, handler);
    };
  }, [eventNames, theme]);

  if (under === undefined && over === undefined)
    return <div ref={boxRef} className={className ?? 'recorder-chart'} style={style} data-testid={testId} />;
  return (
    <div className={className ?? 'recorder-chart'} style={style}>
      {under}
      <div ref={boxRef} className="recorder-chart-box" data-testid={testId} />
      {over}
    </div>
  );
}
