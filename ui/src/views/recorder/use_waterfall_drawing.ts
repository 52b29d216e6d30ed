// The incremental drawing of the recorder's 3D waterfall: at a frame, however many slices came
// since the last drawing. The option holds a line for every planned slice; the new slices of the
// same reading are set into their own lines, anything else sets every series again. A new chart's
// 3D layer is made ahead of the first drawing; the amplitude axis keeps headroom while slices
// arrive; the lines are drawn again from as many buckets as their length on screen needs.

import { useEffect, useMemo, useRef, type RefObject } from 'react';
import type { ECharts } from 'echarts/core';
import type { ResolvedTheme } from '../../types/measurement';
import { failure_text } from '../../format/failure_text';
import { gl_parts } from '../../charts/gl_loader';
import { frame_batch, type FrameBatch } from '../../charts/frame_batch';
import { axis_top, own_axis_top } from '../../chart_options/axis3d';
import {
  chart_waterfall_viewport,
  line_buckets_outgrown,
  waterfall_box,
  waterfall_line_buckets,
  type WaterfallCamera,
} from '../../chart_options/comparison/waterfall';
import { amplitude_headroom, waterfall_update, type DrawnSlices } from '../../recorder/waterfall';
import { build_time_profile, slice_peak, type WaterfallSlice } from '../../chart_options/recorder/waterfall_lines';
import {
  WATERFALL_THEME_COLOURS,
  series_after,
  slice_series,
  waterfall_axes_layout,
  waterfall_option,
} from '../../chart_options/recorder/waterfall_option';
import { WATERFALL_TEXTS as T } from '../../recorder/recorder_texts';

// While slices arrive, the scene (painted whole at each drawing) and the bar take in the ones that
// came since the last drawing twice as long as that drawing took after it, but 100 ms to 300 ms
// after: the reading goes on between the drawings (a page that changes at every frame takes in one
// reply a frame), and the last slice is drawn at once.
export const draw_spaced = (batch: FrameBatch) => batch.request_spaced(2, 100, 300);
// The slices added at one drawing at most: each costs its own reading, layout and geometry.
const SLICES_A_DRAWING = 32;
// The first drawing of a reading makes the axes and the box: it draws so many slices, the next
// drawing the other series, and the drawings after it the other slices.
const SLICES_FIRST_DRAWN = 1;

// A slice line is drawn from at most 900 buckets (1,800 points), and from fewer where its length on
// screen needs fewer.
const MOST_LINE_BUCKETS = 900;

export function useWaterfallDrawing(p: {
  chartRef: RefObject<ECharts | null>;
  ready: boolean;
  /** The slices read so far. */
  slicesRef: RefObject<WaterfallSlice[]>;
  /** The slices drawn, for the next drawing's update, and the theme of the axes and background. */
  drawnRef: RefObject<DrawnSlices | null>;
  drawnThemeRef: RefObject<ResolvedTheme | null>;
  /** Whether the chart draws lines given alone at its next frame (see the view). */
  chartFrameDueRef: RefObject<boolean>;
  /** Whether the chart has its 3D layer, made small or at its size. */
  layeredRef: RefObject<false | 'small' | 'made'>;
  cameraRef: RefObject<WaterfallCamera>;
  /** The frequency selected (its time profile is drawn). */
  latestRef: RefObject<{ selected: number | null }>;
  /** Takes the drawing, for the drawings asked for before it is made. */
  drawRef: RefObject<FrameBatch | null>;
  view: {
    totalFrames: number;
    fs: number;
    theme: ResolvedTheme;
    chartError: string;
    readError: string;
    planned: number;
  };
  /** The slices drawn (all those read when no chart can draw them). */
  setSlices: (update: (now: WaterfallSlice[]) => WaterfallSlice[]) => void;
  setChartError: (error: string) => void;
}): FrameBatch {
  const { chartRef, ready, slicesRef, drawnRef, drawnThemeRef, chartFrameDueRef, layeredRef } = p;
  const { cameraRef, latestRef, drawRef, setSlices, setChartError } = p;
  const view = useRef(p.view);
  view.current = p.view;
  // The amplitude axis's top while slices arrive (undefined: the axis's own), the greatest
  // amplitude drawn, and whether the axis has its own top for every slice drawn.
  const amplitude = useRef<{ top: number | undefined; greatest: number; own: boolean }>({
    top: undefined,
    greatest: -Infinity,
    own: false,
  });
  const draw = useMemo(() => {
    const batch = frame_batch(() => {
      const chart = chartRef.current;
      const shown = view.current;
      const drawable = chart !== null && !chart.isDisposed() && !shown.chartError;
      if (drawable && chartFrameDueRef.current) {
        batch.request();
        return;
      }
      // A new chart's 3D layer is made ahead of the first drawing (its box hidden until then): in
      // a frame of its own with the chart made small, and its drawing buffer grows to the chart's
      // size in the next frame, a frame of its own too (the context and the large buffer take
      // about a frame each in software GL).
      if (drawable && layeredRef.current === 'small') {
        layeredRef.current = 'made';
        chart.resize({ width: 'auto', height: 'auto' });
        batch.request();
        return;
      }
      if (drawable && !layeredRef.current) {
        layeredRef.current = 'small';
        const value = { type: 'value' };
        try {
          chart.resize({ width: 2, height: 2 });
          chart.setOption({
            backgroundColor: WATERFALL_THEME_COLOURS[shown.theme].background,
            grid3D: { show: false, ...chart_waterfall_viewport(chart), ...waterfall_box(cameraRef.current) },
            xAxis3D: value,
            yAxis3D: value,
            zAxis3D: value,
          });
        } catch (e) {
          setChartError(failure_text(e));
          return;
        }
        batch.request();
        return;
      }
      // The slices read, up to SLICES_A_DRAWING more than drawn (SLICES_FIRST_DRAWN at first); the
      // others at the next drawing.
      const read = slicesRef.current;
      const before =
        drawnRef.current && drawnRef.current.count > 0 && read[drawnRef.current.count - 1] === drawnRef.current.last
          ? drawnRef.current.count
          : 0;
      // The drawing after a first one makes the other series alone; the slices come after it.
      const most = before > 0 ? before + (drawnRef.current!.whole ? SLICES_A_DRAWING : 0) : SLICES_FIRST_DRAWN;
      // While the chart is still being made, none are drawn; without a chart, all read are shown.
      const coming = chart === null && !shown.chartError;
      const next = read.slice(0, drawable ? most : coming ? 0 : read.length);
      if (next.length < read.length) {
        if (read.length < shown.planned) draw_spaced(batch);
        else batch.request();
      }
      // The bar and the hover read the slices drawn (all those read when no chart can draw them).
      setSlices((now) => (now.length === next.length && now.at(-1) === next.at(-1) ? now : next));
      if (!drawable) return;
      const key = JSON.stringify([shown.totalFrames, shown.fs, shown.planned]);
      const unit = next[0]?.unit ?? '';
      const stillReading = !shown.readError && next.length < shown.planned;
      const axis = amplitude.current;
      // The lines' buckets for their length on screen now; lines drawn from too many or too few
      // for it are drawn again.
      const wanted = waterfall_line_buckets(
        cameraRef.current,
        chart.getWidth(),
        chart.getHeight(),
        chart.getDevicePixelRatio(),
        MOST_LINE_BUCKETS,
      );
      // A chart that shows nothing yet is first drawn with the first slice (its frequencies and
      // unit make the axes).
      if (!drawnRef.current && next.length === 0 && stillReading) return;
      let update = waterfall_update(drawnRef.current, next, key);
      // A first drawing that drew its slices alone: the rest of the series follow.
      if (!update && drawnRef.current && !drawnRef.current.whole)
        update = { kind: 'append', from: drawnRef.current.count };
      let buckets = update?.kind === 'all' || !drawnRef.current ? wanted : drawnRef.current.buckets;
      if (update?.kind !== 'all' && drawnRef.current && line_buckets_outgrown(buckets, wanted)) {
        update = { kind: 'append', from: 0 };
        buckets = wanted;
      }
      const option = (top: number | undefined, whole = true) =>
        waterfall_option(
          next,
          shown.totalFrames,
          shown.fs,
          shown.theme,
          cameraRef.current,
          latestRef.current.selected,
          chart_waterfall_viewport(chart, (viewport) =>
            waterfall_axes_layout(next, shown.totalFrames, shown.fs, shown.theme, viewport, top),
          ),
          shown.planned,
          top,
          buckets,
          whole,
          T,
        );
      // A new theme changes the axes' and the background's colours, not the lines.
      if (update?.kind !== 'all' && drawnRef.current && drawnThemeRef.current !== shown.theme) {
        const { series: _lines, ...colours } = option(axis.top);
        chart.setOption(colours);
        drawnThemeRef.current = shown.theme;
      }
      if (!update) {
        // The reading ended (all read or stopped by an error): the axis has its own top for all
        // the slices, set when it has another.
        if (!stillReading && !axis.own && drawnRef.current?.count) {
          axis.top = undefined;
          axis.own = true;
          if (own_axis_top(chart, 'zAxis3D', axis.greatest) !== axis_top(chart, 'zAxis3D'))
            chart.setOption({ zAxis3D: { max: null } });
        }
        return;
      }
      // The first drawing gives the amplitude axis its own top; while slices arrive it then has
      // headroom, so that a new slice rarely moves the lines already drawn (which only moves and
      // scales them, see line3d_series).
      const added = update.kind === 'all' ? next : next.slice(update.from);
      const greatest = added.reduce(
        (most, slice) => Math.max(most, slice_peak(slice)),
        update.kind === 'all' ? -Infinity : axis.greatest,
      );
      const held = update.kind === 'all' ? undefined : (axis.top ?? axis_top(chart, 'zAxis3D'));
      const top = stillReading && update.kind !== 'all' ? amplitude_headroom(greatest, held) : undefined;
      // While slices arrive, the first drawing (the chart's axes and box, maybe the chart's first)
      // sets the lines of its slices alone, and the next frame the others and the profile.
      const whole = update.kind !== 'all' || !stillReading;
      try {
        let drawnTop = top;
        // Every series set again; the grid and the lines of the same ids are kept for them.
        if (update.kind === 'all') {
          chart.setOption(option(top, whole), { replaceMerge: ['series'] });
          if (!whole) batch.request();
        } else {
          const named = unit !== drawnRef.current!.unit;
          // A slice above the amplitude axis's top: the axis grows first (a chart update), and
          // the lines come at the next drawing, within it.
          if (stillReading && top !== held && drawnRef.current!.count > 0) {
            chart.setOption({ zAxis3D: { max: top ?? null, ...(named ? { name: T.amplitudeAxis(unit) } : {}) } });
            axis.top = top;
            batch.request();
            return;
          }
          // The new slices' lines (the others are kept as they are drawn), with the profile
          // through them; within the axes as they are, set alone.
          const frequency = latestRef.current.selected;
          const from = update.from;
          const rest = drawnRef.current!.whole ? null : series_after(next, shown.planned, frequency, buckets);
          const lines = [
            ...added.map((slice, k) => slice_series(slice, from + k, buckets)),
            ...(rest ?? (frequency !== null ? [build_time_profile(next, frequency)] : [])),
          ];
          const alone = !rest && drawnRef.current!.count > 0 && !named && gl_parts()?.set_lines_data(chart, lines);
          if (alone) {
            chartFrameDueRef.current = true;
            // The axis's own top, which they are part of, at the next drawing.
            drawnTop = axis.top;
            if (top !== held) batch.request();
          } else {
            const zAxis = { max: top ?? null, ...(named ? { name: T.amplitudeAxis(unit) } : {}) };
            const grows = top !== held || named;
            chart.setOption({ series: lines, ...(grows ? { zAxis3D: zAxis } : {}) });
            if (!grows) drawnTop = axis.top;
          }
        }
        axis.own = false;
        axis.greatest = greatest;
        axis.top = drawnTop;
        drawnRef.current = { key, count: next.length, last: next.at(-1) ?? null, buckets, unit, whole };
        drawnThemeRef.current = shown.theme;
      } catch (e) {
        setChartError(failure_text(e));
      }
    });
    return batch;
  }, [
    chartRef,
    slicesRef,
    drawnRef,
    drawnThemeRef,
    chartFrameDueRef,
    layeredRef,
    cameraRef,
    latestRef,
    setSlices,
    setChartError,
  ]);
  // A change of the chart or of what every line is drawn with is drawn at the next frame.
  const { chartError, readError, totalFrames, fs, theme } = p.view;
  useEffect(() => {
    if (ready && !chartError) draw.request();
  }, [ready, chartError, readError, totalFrames, fs, theme, draw]);
  useEffect(() => {
    drawRef.current = draw;
    return () => draw.cancel();
  }, [draw, drawRef]);
  return draw;
}
