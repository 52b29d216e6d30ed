// The 2D comparison chart: the ticked spectra overlaid over frequency, a zoom window held by the
// page shell, a persistent cursor that reads every spectrum at one frequency, and the chart image
// copied to the clipboard or saved as a PNG file.

import { useCallback, useEffect, useMemo, useRef, type ReactNode, type RefObject } from 'react';
import { echarts, type ECharts } from '../echarts_setup';
import { useChart } from '../use_chart';
import { frame_batch } from '../frame_batch';
import { TOOLTIP_CLASS } from '../../chart_options/option_defaults';
import { chart_theme } from '../../settings/theme';
import type { Locale } from '../../locales/types';
import type { ResolvedTheme } from '../../types/measurement';
import {
  clamp_comparison_zoom,
  comparison_chart_option,
  comparison_tooltip_html,
  comparison_x_max,
  cursor_graphics,
  cursor_points,
  cursor_visible,
  pick_cursor_frequency,
  same_zoom,
  tooltip_position,
  type CursorGraphic,
  type PlotRect,
} from '../../chart_options/comparison/comparison_chart';
import {
  comparison_color,
  type ComparisonColorRegistry,
  type ComparisonZoom,
  type LoadedComparisonSpectrum,
} from '../../comparison/comparison_model';
import { copy_chart_image, save_chart_image_file } from '../../export/chart_image';
import { image_size, type ComparisonChartExport, type ImageSize } from '../../export/chart_export';
import { failure_text } from '../../format/failure_text';
import { show_failure } from '../../app/failure';

export interface ComparisonSpectrumChartProps {
  colorRegistry: ComparisonColorRegistry;
  labels: Locale['comparison'];
  chartLabels: Locale['chart'];
  dialogLabels: Locale['dialogs'];
  errorLabels: Locale['errors'];
  spectra: readonly LoadedComparisonSpectrum[];
  resolvedTheme: ResolvedTheme;
  zoom: ComparisonZoom | null;
  onZoomChange: (zoom: ComparisonZoom | null) => void;
  cursorFrequencyRef: RefObject<number | null>;
}

export const COMPARISON_PNG_NAME = 'korvane_Compare.png';

interface ZoomState {
  start?: number;
  end?: number;
  startValue?: number;
  endValue?: number;
}

function plot_rect(chart: ECharts): PlotRect | null {
  // The plot rectangle of the one grid, from the chart's model.
  const model = (
    chart as unknown as { getModel?: () => { getComponent: (t: string, i: number) => unknown } }
  ).getModel?.();
  const grid = model?.getComponent('grid', 0) as { coordinateSystem?: { getRect?: () => PlotRect } } | undefined;
  const rect = grid?.coordinateSystem?.getRect?.();
  if (!rect || ![rect.x, rect.y, rect.width, rect.height].every(Number.isFinite)) return null;
  return rect;
}

export function ComparisonSpectrumChart(props: ComparisonSpectrumChartProps): ReactNode {
  const { spectra, resolvedTheme, colorRegistry, chartLabels } = props;
  const boxRef = useRef<HTMLDivElement>(null);
  const chartRef = useRef<ECharts | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const hasSpectra = spectra.length > 0;
  const xMax = useMemo(() => comparison_x_max(spectra), [spectra]);
  const xMaxRef = useRef(xMax);
  xMaxRef.current = xMax;
  // The window the chart shows now (as applied to it or as it reported).
  const shownWindow = useRef<ComparisonZoom | null>(null);
  // The cursor's line and points, drawn straight onto the chart's canvas above the series (no
  // chart update for a cursor move), and its tooltip, an element over the chart.
  const cursorGroup = useRef<InstanceType<typeof echarts.graphic.Group> | null>(null);
  const tipRef = useRef<HTMLDivElement>(null);

  const colourOf = useCallback(
    (id: string) => comparison_color(colorRegistry, id, resolvedTheme),
    [colorRegistry, resolvedTheme],
  );

  // ---- chart image: the spectra, their colours and the held zoom window, drawn for export ----
  const withChart = useCallback(
    async (
      context: (p: ComparisonSpectrumChartProps) => string,
      run: (chart: ComparisonChartExport, size: ImageSize, p: ComparisonSpectrumChartProps) => Promise<unknown>,
    ) => {
      const p = latest.current;
      try {
        const chart = chartRef.current;
        if (!chart || chart.isDisposed()) throw new Error(p.errorLabels.noActiveChart);
        const colours = Object.fromEntries(
          p.spectra.map((s) => [s.spectrumId, comparison_color(p.colorRegistry, s.spectrumId, p.resolvedTheme)]),
        );
        const request: ComparisonChartExport = {
          kind: 'comparison',
          spectra: [...p.spectra],
          colours,
          chartLabels: p.chartLabels,
          xMax: xMaxRef.current,
          zoom: clamp_comparison_zoom(p.zoom, xMaxRef.current),
        };
        await run(request, image_size({ width: chart.getWidth(), height: chart.getHeight() }), p);
      } catch (error) {
        const text = context(p);
        console.error(text, error);
        show_failure(text, failure_text(error));
      }
    },
    [],
  );
  const copyImage = useCallback(
    () =>
      withChart(
        (p) => p.errorLabels.copyClipboard,
        (chart, size, p) => copy_chart_image(chart, size, p.errorLabels.clipboardUnavailable),
      ),
    [withChart],
  );
  const saveImage = useCallback(
    () =>
      withChart(
        (p) => p.errorLabels.savePng,
        (chart, size, p) =>
          save_chart_image_file(
            chart,
            size,
            COMPARISON_PNG_NAME,
            p.dialogLabels.pngImage,
            p.spectra[0]?.filePath ?? null,
          ),
      ),
    [withChart],
  );

  // ---- cursor ------------------------------------------------------------------------------
  const setGraphics = useCallback((elements: CursorGraphic[]) => {
    const group = cursorGroup.current;
    if (!group) return;
    group.removeAll();
    for (const e of elements) {
      const { type, id, ...props } = e;
      group.add(
        type === 'line'
          ? new echarts.graphic.Line({ name: id, ...props })
          : new echarts.graphic.Circle({ name: id, ...props }),
      );
    }
  }, []);

  const hideTooltip = useCallback(() => {
    if (tipRef.current) tipRef.current.style.display = 'none';
  }, []);

  const showTooltip = useCallback((x: number, middle: number) => {
    const tip = tipRef.current;
    const box = boxRef.current;
    if (!tip || !box) return;
    const p = latest.current;
    tip.innerHTML = comparison_tooltip_html(p.chartLabels.frequency, p.cursorFrequencyRef.current, p.spectra, (id) =>
      comparison_color(p.colorRegistry, id, p.resolvedTheme),
    );
    tip.style.display = 'block';
    const at = tooltip_position(x, middle, tip.offsetWidth, tip.offsetHeight, box.clientWidth, box.clientHeight);
    tip.style.transform = `translate(${at.left}px, ${at.top}px)`;
  }, []);

  // The cursor drawn at the next frame, at the frequency of that frame.
  const cursorFrame = useMemo(
    () =>
      frame_batch(() => {
        const chart = chartRef.current;
        const frequency = latest.current.cursorFrequencyRef.current;
        if (!chart || chart.isDisposed() || typeof frequency !== 'number') return;
        const rect = plot_rect(chart);
        const x = chart.convertToPixel({ xAxisIndex: 0 }, frequency) as number;
        if (!rect || !Number.isFinite(x)) return;
        const p = latest.current;
        const points = cursor_points(p.spectra, frequency).map((c) => ({
          ...c,
          pixel: chart.convertToPixel({ gridIndex: 0 }, [c.point[0], c.point[1]]) as unknown as [number, number],
        }));
        setGraphics(cursor_graphics(rect, x, points, (id) => p.colorRegistry.colors.get(id), p.resolvedTheme));
        showTooltip(x, rect.y + rect.height / 2);
      }),
    [setGraphics, showTooltip],
  );

  const redrawCursor = useCallback(() => {
    const chart = chartRef.current;
    const frequency = latest.current.cursorFrequencyRef.current;
    const max = xMaxRef.current;
    if (!chart || chart.isDisposed() || typeof frequency !== 'number' || !(max > 0)) return;
    if (!cursor_visible(frequency, shownWindow.current, max)) {
      cursorFrame.cancel();
      setGraphics([]);
      hideTooltip();
      return;
    }
    cursorFrame.request();
  }, [cursorFrame, setGraphics, hideTooltip]);

  const cancelFrame = cursorFrame.cancel;

  // ---- options -----------------------------------------------------------------------------
  const baseOption = useMemo(
    () =>
      comparison_chart_option({
        spectra,
        colourOf,
        theme: resolvedTheme,
        chartLabels,
        xMax,
        zoom: null,
        onCopy: () => void copyImage(),
        onSave: () => void saveImage(),
      }),
    [spectra, colourOf, resolvedTheme, chartLabels, xMax, copyImage, saveImage],
  );
  const baseOptionRef = useRef(baseOption);
  baseOptionRef.current = baseOption;

  // Rebuilds the chart from scratch with the held zoom window (or the one given).
  const applyOptions = useCallback(
    (chart: ECharts, held: ComparisonZoom | null) => {
      const window = clamp_comparison_zoom(held, xMaxRef.current);
      const whole = window ?? { startValue: 0, endValue: xMaxRef.current };
      const option = baseOptionRef.current as { dataZoom: ZoomState[] };
      cancelFrame();
      chart.setOption({ ...option, dataZoom: option.dataZoom.map((z) => ({ ...z, ...whole })) }, { notMerge: true });
      shownWindow.current = window;
      redrawCursor();
    },
    [cancelFrame, redrawCursor],
  );

  // ---- chart lifecycle: made anew for a new theme, and whenever spectra appear; every change of
  // the options rebuilds it ---------------------------------------------------------------------
  useChart({
    box: boxRef,
    chartRef,
    theme: resolvedTheme,
    shown: hasSpectra,
    option: baseOption,
    set: (chart) => applyOptions(chart, latest.current.zoom),
    made: (chart) => {
      const group = new echarts.graphic.Group();
      chart.getZr().add(group);
      cursorGroup.current = group;

      const zr = chart.getZr();
      zr.on('mousemove', (e: { offsetX: number; offsetY: number }) => {
        cancelFrame();
        const pos: [number, number] = [e.offsetX, e.offsetY];
        if (!pos.every(Number.isFinite) || !chart.containPixel({ gridIndex: 0 }, pos)) {
          redrawCursor();
          return;
        }
        const f = chart.convertFromPixel({ xAxisIndex: 0 }, pos[0]) as number;
        const next = pick_cursor_frequency(latest.current.spectra, pos, f, (p) => {
          const px = chart.convertToPixel({ gridIndex: 0 }, [p[0], p[1]]) as unknown as number[] | undefined;
          return px ? [px[0], px[1]] : null;
        });
        if (next !== null) latest.current.cursorFrequencyRef.current = next;
        redrawCursor();
      });
      zr.on('globalout', () => redrawCursor());

      chart.on('datazoom', () => {
        const max = xMaxRef.current;
        const z = (chart.getOption() as { dataZoom?: ZoomState[] }).dataZoom?.[0];
        if (!z) return;
        let start = z.startValue;
        let end = z.endValue;
        if (!Number.isFinite(start) || !Number.isFinite(end)) {
          start = ((z.start ?? 0) * max) / 100;
          end = ((z.end ?? 100) * max) / 100;
        }
        const window = clamp_comparison_zoom({ startValue: start as number, endValue: end as number }, max);
        shownWindow.current = window;
        if (!same_zoom(window, latest.current.zoom)) latest.current.onZoomChange(window);
        cancelFrame();
        redrawCursor();
      });
      // The restore tool: the whole range again (the chart rebuilt with it on the next frame).
      chart.on('restore', () => latest.current.onZoomChange(null));
      return () => {
        cancelFrame();
        hideTooltip();
        cursorGroup.current = null;
      };
    },
    restore: (chart) => applyOptions(chart, null),
    resized: () => {
      cancelFrame();
      redrawCursor();
    },
  });

  // A new held window (from the shell or clamped below) is shown when the chart shows another.
  useEffect(() => {
    const chart = chartRef.current;
    if (!chart || chart.isDisposed()) return;
    const window = clamp_comparison_zoom(props.zoom, xMax);
    if (same_zoom(window, shownWindow.current)) return;
    shownWindow.current = window;
    const whole = window ?? { startValue: 0, endValue: xMax };
    chart.dispatchAction({ type: 'dataZoom', startValue: whole.startValue, endValue: whole.endValue });
    cancelFrame();
    redrawCursor();
  }, [props.zoom, xMax, cancelFrame, redrawCursor]);

  // A window that no longer fits the frequency range goes back to the shell clamped.
  useEffect(() => {
    if (!hasSpectra) return;
    const p = latest.current;
    const window = clamp_comparison_zoom(p.zoom, xMax);
    if (!same_zoom(window, p.zoom)) p.onZoomChange(window);
  }, [xMax, hasSpectra]);

  // Distinct keys: the chart's box is never reused for the placeholder (disposing the chart empties it).
  if (!hasSpectra) {
    return (
      <div key="empty" className="comparison-chart-empty">
        {props.labels.noSpectra}
      </div>
    );
  }
  const tip = chart_theme(resolvedTheme).tooltip as {
    backgroundColor: string;
    borderColor: string;
    textStyle: { color: string };
  };
  return (
    <div key="chart" className="comparison-chart-frame">
      <div className="comparison-chart" ref={boxRef} data-testid="comparison-chart" />
      <div
        ref={tipRef}
        className={`comparison-chart-tooltip ${TOOLTIP_CLASS}`}
        style={{
          display: 'none',
          background: tip.backgroundColor,
          borderColor: tip.borderColor,
          color: tip.textStyle.color,
        }}
      />
    </div>
  );
}
