// The cursor of a measurement chart: pointer moves handled at most once a display frame, the
// peak cursor and the nearest-point cursor moved by the view, the free and relative cursors moved
// by the library, the relative reference set and removed by clicks, the cursor kept where it was
// when the pointer leaves, and the tooltip that reads the values out. A kept cursor is placed
// again whenever the chart has drawn itself anew (its box moved or resized, its series, markers or
// axes changed): the library moves a tooltip that stays shown by where it stood in the window,
// not in the chart, and the point under it may have moved.

import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { ECharts } from './echarts_setup';
import type { ChartModel } from '../chart_options/chart_model';
import type { Series } from '../chart_options/points';
import { cursor_tooltip, type TooltipContext } from '../chart_options/cursor/tooltip';
import type { CursorConditions } from '../chart_options/cursor/cursor_conditions';
import { pick_peak_in_pixel_window, type PeakWindow } from '../chart_options/cursor/peak_snap';
import { nearest_index } from '../format/sorted_search';
import { click_reference, reference_tolerance } from '../chart_options/cursor/relative_cursor';
import { chart_tooltip_position } from '../chart_options/placement';

export type Pos = [number, number];

interface Snapped {
  seriesIndex: number;
  gridIndex: number;
  dataIndex: number;
  x: number;
  y: number;
  /** The points the snap was made on: the model's points of its series then. */
  points: Series;
}

/** A place in the window, px. */
interface Place {
  left: number;
  top: number;
}

// A tooltip more than this far from where it was put has been moved (px; the library rounds).
const MOVED_PX = 1;
const moved = (a: Place, b: Place) => Math.abs(a.left - b.left) > MOVED_PX || Math.abs(a.top - b.top) > MOVED_PX;
const box_place = (chart: ECharts): Place => {
  const r = chart.getDom().getBoundingClientRect();
  return { left: r.left, top: r.top };
};

/** The plot area under a position: in a stacked chart the first visible one that holds it; -1 for none. */
export function plot_area_at(chart: ECharts, m: ChartModel, pos: Pos): number {
  if (m.stacked) return m.visible.find((i) => chart.containPixel({ gridIndex: i }, pos)) ?? -1;
  return chart.containPixel({ gridIndex: 0 }, pos) ? 0 : -1;
}

export interface ChartCursorInputs {
  chartRef: RefObject<ECharts | null>;
  modelRef: RefObject<ChartModel>;
  cursor: CursorConditions;
  /** The relative reference is dropped whenever this changes (main channel, cursor mode, x unit). */
  referenceKey: string;
  /** What the tooltip reads besides the model and the reference. */
  tooltipContext: () => Omit<TooltipContext, 'model' | 'relativeReference'>;
}

export interface ChartCursor {
  relativeReference: number | null;
  /** Listens to a chart that has just been built. */
  attach: (chart: ECharts) => void;
  /** Forgets the cursor of a chart that goes away. */
  release: () => void;
  /** Hides the tooltip and forgets the cursor (the box around its chart scrolled). */
  hide: () => void;
  /** The tooltip option of a model. */
  tooltip: (m: ChartModel) => Record<string, unknown>;
}

export function useChartCursor({
  chartRef,
  modelRef,
  cursor,
  referenceKey,
  tooltipContext,
}: ChartCursorInputs): ChartCursor {
  const [relativeReference, setRelativeReference] = useState<number | null>(null);
  const referenceRef = useRef(relativeReference);
  referenceRef.current = relativeReference;
  const contextRef = useRef(tooltipContext);
  contextRef.current = tooltipContext;
  const state = useRef({
    pos: null as Pos | null,
    snapped: null as Snapped | null,
    axisX: null as number | null,
    frame: 0,
    pending: null as Pos | null,
    // Whether a tooltip of the cursor may be showing: the view has moved it, or the library since
    // the pointer was in a plot area.
    tip: false,
    // Where the cursor was last shown: its pixel in the chart and the chart's box in the window.
    shown: null as { at: Pos; box: Place } | null,
    // The tooltip's element and where the library was last told to put it in the window.
    placed: null as { el: HTMLElement; at: Place } | null,
  });

  const cancelFrame = useCallback(() => {
    const s = state.current;
    if (s.frame) cancelAnimationFrame(s.frame);
    s.frame = 0;
  }, []);

  const reset = useCallback(() => {
    cancelFrame();
    const s = state.current;
    s.pos = null;
    s.snapped = null;
    s.pending = null;
    s.shown = null;
  }, [cancelFrame]);

  const requestFrame = useCallback((run: () => void) => {
    const s = state.current;
    if (s.frame) return;
    s.frame = requestAnimationFrame(() => {
      s.frame = 0;
      run();
    });
  }, []);

  const hideTip = useCallback((chart: ECharts) => {
    if (!state.current.tip) return;
    state.current.tip = false;
    hide_tooltip(chart);
  }, []);

  const hide = useCallback(() => {
    reset();
    const chart = chartRef.current;
    if (chart && !chart.isDisposed()) hideTip(chart);
  }, [reset, chartRef, hideTip]);

  const showAt = (chart: ECharts, pos: Pos) => {
    const s = state.current;
    s.tip = true;
    s.shown = { at: pos, box: box_place(chart) };
    chart.dispatchAction({ type: 'showTip', x: pos[0], y: pos[1] });
  };

  // Keeping the cursor: the snapped point projected again (the zoom may have changed), else the
  // remembered position; where that lies outside every plot area, the tooltip is hidden until it
  // is back in one.
  const keep = useCallback(() => {
    const chart = chartRef.current;
    const s = state.current;
    const m = modelRef.current;
    if (!chart || chart.isDisposed() || !m.cursor.shown) return;
    let at: Pos | null = s.pos;
    if (s.snapped) {
      const px = chart.convertToPixel({ seriesIndex: s.snapped.seriesIndex }, [s.snapped.x, s.snapped.y]) as
        number[] | undefined;
      at = px && Number.isFinite(px[0]) && Number.isFinite(px[1]) ? [px[0], px[1]] : null;
      if (at && !chart.containPixel({ gridIndex: s.snapped.gridIndex }, at)) at = null;
    } else if (at && plot_area_at(chart, m, at) < 0) {
      at = null;
    }
    if (at) showAt(chart, at);
    else hideTip(chart);
  }, [chartRef, modelRef, hideTip]);

  // After the chart has drawn itself: the snapped point is the same point of the same channel in
  // the points drawn now (converted to another unit or amplitude; a channel no longer shown, or a
  // point no longer there, drops it); the cursor is shown again where its point, or the chart's
  // box, has moved, or where the library has moved the tooltip away from its place, and shown once
  // more where its point is back in a plot area after it was hidden outside them.
  const follow = useCallback(() => {
    const chart = chartRef.current;
    const s = state.current;
    const m = modelRef.current;
    if (!chart || chart.isDisposed() || !m.cursor.shown || (!s.snapped && !s.pos)) return;
    const snapped = s.snapped;
    if (snapped && snapped.points !== m.points[snapped.seriesIndex]) {
      const points = m.points[snapped.seriesIndex];
      const k = snapped.dataIndex;
      if (!m.visible.includes(snapped.seriesIndex) || !points || k >= points.x.length) return hide();
      s.snapped = { ...snapped, gridIndex: m.gridOf[snapped.seriesIndex], x: points.x[k], y: points.y[k], points };
    }
    if (!s.tip) return keep();
    let at = s.pos;
    if (s.snapped) {
      const px = chart.convertToPixel({ seriesIndex: s.snapped.seriesIndex }, [s.snapped.x, s.snapped.y]) as
        number[] | undefined;
      at = px ? [px[0], px[1]] : null;
    }
    const { shown, placed } = s;
    const tipShown = placed !== null && placed.el.isConnected && placed.el.style.display !== 'none';
    const again =
      !at ||
      !shown ||
      moved({ left: at[0], top: at[1] }, { left: shown.at[0], top: shown.at[1] }) ||
      moved(box_place(chart), shown.box) ||
      (tipShown && moved(placed.el.getBoundingClientRect(), placed.at));
    if (again) keep();
  }, [chartRef, modelRef, hide, keep]);

  const handle = useCallback(
    (pos: Pos) => {
      const chart = chartRef.current;
      if (!chart || chart.isDisposed()) return;
      const m = modelRef.current;
      const s = state.current;
      const c = m.cursor;
      if (c.peakActive) {
        const grid = plot_area_at(chart, m, pos);
        if (grid < 0) return keep();
        const candidates = !m.stacked || c.synchronized ? m.visible : m.visible.filter((i) => m.gridOf[i] === grid);
        const windows: PeakWindow[] = [];
        for (const i of candidates) {
          if (m.points[i].x.length === 0) continue;
          const a = chart.convertFromPixel({ xAxisIndex: m.gridOf[i] }, pos[0] - 8) as number;
          const b = chart.convertFromPixel({ xAxisIndex: m.gridOf[i] }, pos[0] + 8) as number;
          windows.push({
            points: m.points[i],
            seriesIndex: i,
            gridIndex: m.gridOf[i],
            low: Math.min(a, b),
            high: Math.max(a, b),
          });
        }
        const hit = pick_peak_in_pixel_window(windows);
        if (!hit) return keep();
        cancelFrame();
        const px = chart.convertToPixel({ seriesIndex: hit.seriesIndex }, [hit.x, hit.y]) as number[];
        s.snapped = { ...hit, points: m.points[hit.seriesIndex] };
        s.pos = [px[0], px[1]];
        showAt(chart, s.pos);
        return;
      }
      if (c.nearestPoint) {
        const i = m.visible[0];
        const pts = m.points[i];
        if (!pts || pts.x.length === 0) return;
        if (!chart.containPixel({ gridIndex: m.gridOf[i] }, pos)) return keep();
        const value = chart.convertFromPixel({ xAxisIndex: m.gridOf[i] }, pos[0]) as number;
        const k = nearest_index(pts.x, value);
        const x = pts.x[k];
        const y = pts.y[k];
        if (!Number.isFinite(x)) return keep();
        const px = chart.convertToPixel({ seriesIndex: i }, [x, y]) as number[];
        s.snapped = { seriesIndex: i, gridIndex: m.gridOf[i], dataIndex: k, x, y, points: pts };
        s.pos = [px[0], px[1]];
        showAt(chart, s.pos);
        return;
      }
      if (c.libraryMoves) {
        if (plot_area_at(chart, m, pos) >= 0) {
          // The library shows the tooltip at the pointer.
          s.pos = pos;
          s.snapped = null;
          s.tip = true;
          s.shown = { at: pos, box: box_place(chart) };
        } else {
          keep();
        }
      }
    },
    [chartRef, modelRef, keep, cancelFrame],
  );

  const attach = useCallback(
    (chart: ECharts) => {
      reset();
      state.current.tip = false;
      const zr = chart.getZr();
      zr.on('mousemove', (e: { offsetX: number; offsetY: number }) => {
        const s = state.current;
        s.pending = [e.offsetX, e.offsetY];
        requestFrame(() => {
          const p = s.pending;
          s.pending = null;
          if (p) handle(p);
        });
      });
      zr.on('globalout', () => {
        cancelFrame();
        state.current.pending = null;
        requestFrame(keep);
      });
      zr.on('click', (e: { offsetX: number; offsetY: number }) => {
        const m = modelRef.current;
        if (!m.cursor.relativeActive) return;
        const pos: Pos = [e.offsetX, e.offsetY];
        const inside =
          m.stacked && m.cursor.synchronized
            ? plot_area_at(chart, m, pos) >= 0
            : chart.containPixel({ gridIndex: 0 }, pos) ||
              (m.stacked && chart.containPixel({ gridIndex: m.visible[0] }, pos));
        if (!inside) return;
        const tolerance = reference_tolerance(m.points[0] ?? { x: [], y: [] });
        setRelativeReference((ref) => click_reference(ref, state.current.axisX, tolerance));
      });
      chart.on('finished', follow);
      chart.on('updateAxisPointer', (e: unknown) => {
        const info = (e as { axesInfo?: { value?: number }[] }).axesInfo;
        const v = info?.[0]?.value;
        if (typeof v === 'number' && Number.isFinite(v)) state.current.axisX = v;
      });
    },
    [reset, requestFrame, handle, cancelFrame, keep, follow, modelRef],
  );

  // The tooltip's place beside the pointer, noted where the library is told to put it.
  const position = useMemo(() => {
    const place = chart_tooltip_position(() => chartRef.current?.getDom() ?? null);
    return (point: number[], params: unknown, el: unknown, rect: unknown, size: { contentSize: number[] }) => {
      const at = place(point, params, el, rect, size);
      const chart = chartRef.current;
      if (chart && !chart.isDisposed() && el instanceof HTMLElement) {
        const box = box_place(chart);
        state.current.placed = { el, at: { left: box.left + at[0], top: box.top + at[1] } };
      }
      return at;
    };
  }, [chartRef]);

  const tooltip = useCallback(
    (m: ChartModel) => ({
      show: m.cursor.shown,
      showContent: m.cursor.shown,
      trigger: 'axis',
      triggerOn: m.cursor.libraryMoves ? 'mousemove|click' : 'none',
      alwaysShowContent: true,
      hideDelay: 0,
      appendTo: 'body',
      position,
      extraCssText: 'z-index: 9000;',
      transitionDuration: 0,
      axisPointer: { type: m.cursor.verticalLine ? 'line' : 'cross', snap: true, animation: false },
      formatter: (params: unknown) =>
        cursor_tooltip(
          { ...contextRef.current(), model: modelRef.current, relativeReference: referenceRef.current },
          (Array.isArray(params) ? params : [params]) as Parameters<typeof cursor_tooltip>[1],
          state.current.snapped?.x ?? null,
          modelRef.current.colours,
        ),
    }),
    [modelRef, position],
  );

  // A change of the cursor drops the remembered cursor; "off" hides the tooltip at once.
  useEffect(() => {
    if (cursor.shown) reset();
    else hide();
  }, [cursor, reset, hide]);

  useEffect(() => {
    setRelativeReference(null);
  }, [referenceKey]);

  return { relativeReference, attach, release: reset, hide, tooltip };
}

// The tooltip and the axis pointer hidden at once: the tooltip stays shown when the pointer leaves
// (`alwaysShowContent`), which keeps its content through the library's own hiding too, so that is
// lifted while it hides.
function hide_tooltip(chart: ECharts): void {
  chart.setOption({ tooltip: { alwaysShowContent: false } });
  chart.dispatchAction({ type: 'hideTip' });
  chart.dispatchAction({ type: 'updateAxisPointer', currTrigger: 'leave' });
  chart.setOption({ tooltip: { alwaysShowContent: true } });
}
