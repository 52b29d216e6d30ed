// One group of channels of the open measurement as an interactive chart: overlaid or stacked,
// Peak or RMS, linear or log, over Hz, RPM or orders, with harmonic markers, cursors, visible
// channels and their colours, and the chart image copied or saved.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { echarts, type ECharts } from './echarts_setup';
import { CHART_THEME_NAMES } from '../settings/theme';
import type { Locale } from '../locales/types';
import type {
  AmplitudeType, ChartDisplayMode, CursorMode, MeasurementChannel, ResolvedTheme, RotationStatus, SpectrumXAxisUnit,
  VdcReading,
} from '../types/measurement';
import { channel_colour, chart_title, colour_key, is_spectrum_chart, short_label, source_line } from './channels';
import { overall_rms } from './overall_rms';
import { readings_text } from './readings';
import { rms_format } from '../format/number_format';
import { build_chart_model, cursor_tooltip, type ChartModel } from './chart_model';
import { convert_points } from './points';
import { build_identified_peak_markers } from '../views/frequency/peak_display';
import type { SignificantPeak } from '../views/frequency/analysis_types';
import { cursor_conditions, next_cursor_mode } from './cursor/cursor_conditions';
import { nearest_point_index, pick_peak_in_pixel_window, type PeakWindow } from './cursor/peak_snap';
import { click_reference, reference_tolerance } from './cursor/relative_cursor';
import { copy_chart_image, save_chart_image_file } from './chart_image';
import { png_file_name } from './png_name';
import { ContextMenu, type MenuItem } from './ContextMenu';
import { by_language } from '../settings/languages';
import { failure_text } from '../views/backend';
import { show_failure } from '../views/failure';

export interface MeasurementChartViewProps {
  channel: MeasurementChannel;
  availableChannels?: MeasurementChannel[];
  visibleChannelIds?: string[];
  onVisibleChannelIdsChange?: (ids: string[]) => void;
  chartDisplayMode: ChartDisplayMode;
  onChartDisplayModeChange: (mode: ChartDisplayMode) => void;
  readings?: VdcReading[] | null;
  displayAmplitudeType: AmplitudeType;
  onDisplayAmplitudeTypeChange: (type: AmplitudeType) => void;
  logAmplitudeEnabled: boolean;
  onLogAmplitudeEnabledChange: (on: boolean) => void;
  sourceFileName: string;
  sourceFilePath: string;
  sourceMeasurementTime: string | null;
  rotationFrequencyHz: number | null;
  rotationFrequencyStatus: RotationStatus;
  ordersReferenceFrequencyHz: number | null;
  harmonicCount: number;
  harmonicMarkersEnabled: boolean;
  onToggleRotationControls?: () => void;
  spectrumXAxisUnit: SpectrumXAxisUnit;
  onSpectrumXAxisUnitChange: (unit: SpectrumXAxisUnit) => void;
  cursorMode: CursorMode;
  onCursorModeChange: (mode: CursorMode) => void;
  cursorSynchronizationEnabled: boolean;
  onCursorSynchronizationEnabledChange: (on: boolean) => void;
  channelColorPreferences: Record<string, string>;
  onChannelColorChange: (key: string, colour: string) => void;
  onChartInstanceChange: (channelId: string, chart: ECharts | null) => void;
  t: Locale;
  identifiedPeaks?: SignificantPeak[];
  identifiedPeaksEnabled?: boolean;
  language: string;
  resolvedTheme: ResolvedTheme;
}

type Pos = [number, number];
interface Snapped {
  seriesIndex: number;
  gridIndex: number;
  dataIndex: number;
  x: number;
  y: number;
}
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

export function MeasurementChartView(props: MeasurementChartViewProps): ReactNode {
  const { t, channel, language, resolvedTheme } = props;
  const available = props.availableChannels && props.availableChannels.length > 0 ? props.availableChannels : [channel];
  const visibleIds = useMemo(() => {
    const ids = props.visibleChannelIds && props.visibleChannelIds.length > 0 ? props.visibleChannelIds : available.map((c) => c.id);
    return available.filter((c) => ids.includes(c.id)).map((c) => c.id);
  }, [props.visibleChannelIds, available]);
  const spectrumChart = is_spectrum_chart(available);

  const boxRef = useRef<HTMLDivElement>(null);
  const chartRef = useRef<ECharts | null>(null);
  const [boxHeight, setBoxHeight] = useState(0);
  const [chartGeneration, setChartGeneration] = useState(0);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [relativeReference, setRelativeReference] = useState<number | null>(null);
  // The tooltip of a harmonic or identified-peak marker under the pointer (markup built by the page).
  const [markerTip, setMarkerTip] = useState<{ html: string; x: number; y: number } | null>(null);

  const cursor = useMemo(
    () =>
      cursor_conditions({
        mode: props.cursorMode,
        spectrumChart,
        displayMode: props.chartDisplayMode,
        visibleCount: visibleIds.length,
        synchronizationEnabled: props.cursorSynchronizationEnabled,
      }),
    [props.cursorMode, spectrumChart, props.chartDisplayMode, visibleIds.length, props.cursorSynchronizationEnabled],
  );

  // Actions of the toolbox and the menu read the latest inputs through this ref.
  const latest = useRef(props);
  latest.current = props;

  const report = useCallback((context: string, error: unknown) => {
    console.error(context, error);
    show_failure(context, failure_text(error));
  }, []);

  const copyImage = useCallback(async () => {
    const p = latest.current;
    try {
      const chart = chartRef.current;
      if (!chart || chart.isDisposed()) throw new Error(p.t.errors.noActiveChart);
      await copy_chart_image(chart, '#ffffff', p.t.errors.clipboardUnavailable);
    } catch (e) {
      report(p.t.errors.copyClipboard, e);
    }
  }, [report]);

  const saveImage = useCallback(async () => {
    const p = latest.current;
    try {
      const chart = chartRef.current;
      if (!chart || chart.isDisposed()) throw new Error(p.t.errors.noActiveChart);
      const name = png_file_name(p.sourceFileName, p.channel.name, p.displayAmplitudeType);
      await save_chart_image_file(chart, '#ffffff', name, p.t.dialogs.pngImage);
    } catch (e) {
      report(p.t.errors.savePng, e);
    }
  }, [report]);

  // Markers of the identified peaks, on the main channel's displayed points.
  const identifiedPeakMarkers = useMemo(
    () =>
      spectrumChart && props.identifiedPeaksEnabled && props.identifiedPeaks?.length
        ? build_identified_peak_markers({
            peaks: props.identifiedPeaks,
            chartSeriesData: convert_points(channel, props.displayAmplitudeType, props.spectrumXAxisUnit, props.ordersReferenceFrequencyHz),
            sourceAmplitudeType: channel.amplitudeType,
            displayAmplitudeType: props.displayAmplitudeType,
            unit: channel.yUnit,
            language,
          })
        : [],
    [spectrumChart, props.identifiedPeaksEnabled, props.identifiedPeaks, channel, props.displayAmplitudeType,
      props.spectrumXAxisUnit, props.ordersReferenceFrequencyHz, language],
  );

  const model: ChartModel = useMemo(
    () =>
      build_chart_model({
        t,
        theme: resolvedTheme,
        channels: available,
        visibleIds,
        displayMode: props.chartDisplayMode,
        displayAmplitudeType: props.displayAmplitudeType,
        logAmplitude: props.logAmplitudeEnabled,
        unit: props.spectrumXAxisUnit,
        ordersReferenceHz: props.ordersReferenceFrequencyHz,
        rotationFrequencyHz: props.rotationFrequencyHz,
        rotationStatus: props.rotationFrequencyStatus,
        harmonicCount: props.harmonicCount,
        harmonicMarkersEnabled: props.harmonicMarkersEnabled,
        colourPreferences: props.channelColorPreferences,
        boxHeight: props.chartDisplayMode === 'stacked' ? boxHeight : 0,
        cursor,
        relativeReference,
        identifiedPeakMarkers,
        onCopy: () => void copyImage(),
        onSave: () => void saveImage(),
      }),
    [
      t, resolvedTheme, available, visibleIds, props.chartDisplayMode, props.displayAmplitudeType,
      props.logAmplitudeEnabled, props.spectrumXAxisUnit, props.ordersReferenceFrequencyHz, props.rotationFrequencyHz,
      props.rotationFrequencyStatus, props.harmonicCount, props.harmonicMarkersEnabled, props.channelColorPreferences,
      props.chartDisplayMode === 'stacked' ? boxHeight : 0, cursor, relativeReference, identifiedPeakMarkers, copyImage, saveImage,
    ],
  );

  // The cursor's view-local state.
  const cursorState = useRef({
    pos: null as Pos | null,
    snapped: null as Snapped | null,
    axisX: null as number | null,
    frame: 0,
    pending: null as Pos | null,
  });
  const modelRef = useRef(model);
  modelRef.current = model;
  const referenceRef = useRef(relativeReference);
  referenceRef.current = relativeReference;

  const tooltipOption = useCallback(
    (m: ChartModel) => ({
      show: m.cursor.shown,
      showContent: m.cursor.shown,
      trigger: 'axis',
      triggerOn: m.cursor.libraryMoves ? 'mousemove|click' : 'none',
      alwaysShowContent: true,
      appendTo: 'body',
      extraCssText: 'z-index: 9000;',
      transitionDuration: 0,
      axisPointer: { type: m.cursor.verticalLine ? 'line' : 'cross', snap: true, animation: false },
      formatter: (params: unknown) => {
        const p = latest.current;
        return cursor_tooltip(
          {
            t: p.t,
            model: modelRef.current,
            channels: p.availableChannels?.length ? p.availableChannels : [p.channel],
            unit: p.spectrumXAxisUnit,
            displayAmplitudeType: p.displayAmplitudeType,
            ordersReferenceHz: p.ordersReferenceFrequencyHz,
            relativeReference: referenceRef.current,
          },
          (Array.isArray(params) ? params : [params]) as Parameters<typeof cursor_tooltip>[1],
          cursorState.current.snapped?.x ?? null,
          modelRef.current.colours,
        );
      },
    }),
    [],
  );

  const fullOption = useCallback((m: ChartModel) => ({ ...m.option, tooltip: tooltipOption(m) }), [tooltipOption]);

  // ---- cursor handling -------------------------------------------------------------------
  const showAtPixel = useCallback((chart: ECharts, pos: Pos) => {
    chart.dispatchAction({ type: 'showTip', x: pos[0], y: pos[1] });
  }, []);

  const keepCursor = useCallback(() => {
    const chart = chartRef.current;
    const s = cursorState.current;
    if (!chart || chart.isDisposed() || !modelRef.current.cursor.shown) return;
    if (s.snapped) {
      const px = chart.convertToPixel({ seriesIndex: s.snapped.seriesIndex }, [s.snapped.x, s.snapped.y]) as number[] | undefined;
      if (px && Number.isFinite(px[0]) && Number.isFinite(px[1])) showAtPixel(chart, [px[0], px[1]]);
    } else if (s.pos) {
      showAtPixel(chart, s.pos);
    }
  }, [showAtPixel]);

  const gridUnder = useCallback((chart: ECharts, m: ChartModel, pos: Pos): number => {
    if (m.stacked) return m.visible.find((i) => chart.containPixel({ gridIndex: i }, pos)) ?? -1;
    return chart.containPixel({ gridIndex: 0 }, pos) ? 0 : -1;
  }, []);

  const handlePosition = useCallback(
    (pos: Pos) => {
      const chart = chartRef.current;
      if (!chart || chart.isDisposed()) return;
      const m = modelRef.current;
      const s = cursorState.current;
      const c = m.cursor;
      if (c.peakActive) {
        const grid = gridUnder(chart, m, pos);
        if (grid < 0) return keepCursor();
        const candidates = !m.stacked || c.synchronized ? m.visible : m.visible.filter((i) => m.gridOf[i] === grid);
        const windows: PeakWindow[] = [];
        for (const i of candidates) {
          if (m.points[i].x.length === 0) continue;
          const a = chart.convertFromPixel({ xAxisIndex: m.gridOf[i] }, pos[0] - 8) as number;
          const b = chart.convertFromPixel({ xAxisIndex: m.gridOf[i] }, pos[0] + 8) as number;
          windows.push({ points: m.points[i], seriesIndex: i, gridIndex: m.gridOf[i], low: Math.min(a, b), high: Math.max(a, b) });
        }
        const hit = pick_peak_in_pixel_window(windows);
        if (!hit) return keepCursor();
        if (s.frame) cancelAnimationFrame(s.frame);
        s.frame = 0;
        const px = chart.convertToPixel({ seriesIndex: hit.seriesIndex }, [hit.x, hit.y]) as number[];
        s.snapped = hit;
        s.pos = [px[0], px[1]];
        showAtPixel(chart, s.pos);
        return;
      }
      if (c.nearestPoint) {
        const i = m.visible[0];
        const pts = m.points[i];
        if (!pts || pts.x.length === 0) return;
        if (!chart.containPixel({ gridIndex: m.gridOf[i] }, pos)) return keepCursor();
        const value = chart.convertFromPixel({ xAxisIndex: m.gridOf[i] }, pos[0]) as number;
        const k = nearest_point_index(pts, value);
        const x = pts.x[k];
        const y = pts.y[k];
        if (!Number.isFinite(x)) return keepCursor();
        const px = chart.convertToPixel({ seriesIndex: i }, [x, y]) as number[];
        s.snapped = { seriesIndex: i, gridIndex: m.gridOf[i], dataIndex: k, x, y };
        s.pos = [px[0], px[1]];
        showAtPixel(chart, s.pos);
        return;
      }
      if (c.libraryMoves) {
        if (gridUnder(chart, m, pos) >= 0) {
          s.pos = pos;
          s.snapped = null;
        } else {
          keepCursor();
        }
      }
    },
    [gridUnder, keepCursor, showAtPixel],
  );

  const requestFrame = useCallback(
    (run: () => void) => {
      const s = cursorState.current;
      if (s.frame) return;
      s.frame = requestAnimationFrame(() => {
        s.frame = 0;
        run();
      });
    },
    [],
  );

  const resetCursor = useCallback(() => {
    const s = cursorState.current;
    if (s.frame) cancelAnimationFrame(s.frame);
    s.frame = 0;
    s.pos = null;
    s.snapped = null;
    s.pending = null;
  }, []);

  // ---- chart lifecycle: built anew for a new main channel, display mode or theme -------------
  const appliedModel = useRef<ChartModel | null>(null);
  const pendingZoom = useRef<{ notes: ZoomNote[]; both: boolean } | null>(null);
  const themeNotes = useRef<{ theme: ResolvedTheme; path: string; notes: ZoomNote[] } | null>(null);

  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const chart = echarts.init(box, CHART_THEME_NAMES[resolvedTheme], { renderer: 'canvas' });
    chartRef.current = chart;
    // The chart stays reachable from its box, for the page tests' look at the chart model.
    Object.defineProperty(box, 'korvaneChart', { value: chart, configurable: true });
    const m = modelRef.current;
    chart.setOption(fullOption(m));
    appliedModel.current = m;
    resetCursor();

    const notes = themeNotes.current;
    const zoom = pendingZoom.current;
    pendingZoom.current = null;
    const applyZoom = (list: ZoomNote[]) => {
      list.forEach((z, i) => chart.dispatchAction({ type: 'dataZoom', dataZoomIndex: i, ...z }));
    };
    if (zoom) applyZoom(zoom.both ? [zoom.notes[0], zoom.notes[0]] : zoom.notes);
    else if (notes && notes.theme !== resolvedTheme && notes.path === latest.current.sourceFilePath) applyZoom(notes.notes);

    const zr = chart.getZr();
    const onMove = (e: { offsetX: number; offsetY: number }) => {
      const s = cursorState.current;
      s.pending = [e.offsetX, e.offsetY];
      requestFrame(() => {
        const p = s.pending;
        s.pending = null;
        if (p) handlePosition(p);
      });
    };
    const onOut = () => {
      const s = cursorState.current;
      if (s.frame) cancelAnimationFrame(s.frame);
      s.frame = 0;
      s.pending = null;
      requestFrame(keepCursor);
    };
    const onClick = (e: { offsetX: number; offsetY: number }) => {
      const mm = modelRef.current;
      if (!mm.cursor.relativeActive) return;
      const pos: Pos = [e.offsetX, e.offsetY];
      const inside = mm.stacked && mm.cursor.synchronized ? gridUnder(chart, mm, pos) >= 0 : chart.containPixel({ gridIndex: 0 }, pos) || (mm.stacked && chart.containPixel({ gridIndex: mm.visible[0] }, pos));
      if (!inside) return;
      const tolerance = reference_tolerance(mm.points[0] ?? { x: [], y: [] });
      setRelativeReference((ref) => click_reference(ref, cursorState.current.axisX, tolerance));
    };
    zr.on('mousemove', onMove);
    zr.on('globalout', onOut);
    zr.on('click', onClick);
    type MarkerEvent = { componentType?: string; data?: { tip?: string }; event?: { offsetX: number; offsetY: number } };
    chart.on('mouseover', (e: unknown) => {
      const m = e as MarkerEvent;
      if ((m.componentType === 'markLine' || m.componentType === 'markPoint') && m.data?.tip && m.event) {
        setMarkerTip({ html: m.data.tip, x: m.event.offsetX, y: m.event.offsetY });
      }
    });
    chart.on('mouseout', (e: unknown) => {
      const m = e as MarkerEvent;
      if (m.componentType === 'markLine' || m.componentType === 'markPoint') setMarkerTip(null);
    });
    chart.on('updateAxisPointer', (e: unknown) => {
      const info = (e as { axesInfo?: { value?: number }[] }).axesInfo;
      const v = info?.[0]?.value;
      if (typeof v === 'number' && Number.isFinite(v)) cursorState.current.axisX = v;
    });
    // The library's restore goes back to the first options: put back the current axes, tooltip
    // and markers, then fit the chart to its box again.
    chart.on('restore', () => {
      requestAnimationFrame(() => {
        if (chart.isDisposed()) return;
        chart.setOption(fullOption(modelRef.current), { replaceMerge: ['series', 'dataset', 'grid', 'xAxis', 'yAxis'] });
        chart.resize();
      });
    });
    const mainId = latest.current.channel.id;
    latest.current.onChartInstanceChange(mainId, chart);
    setChartGeneration((g) => g + 1);
    return () => {
      themeNotes.current = { theme: resolvedTheme, path: latest.current.sourceFilePath, notes: zoom_notes(chart) };
      resetCursor();
      latest.current.onChartInstanceChange(mainId, null);
      chart.dispose();
      chartRef.current = null;
    };
  }, [channel.id, props.chartDisplayMode, resolvedTheme, fullOption, handlePosition, keepCursor, requestFrame, resetCursor, gridUnder]);

  useEffect(() => {
    themeNotes.current = null;
  }, [props.sourceFilePath]);

  // In-place updates: the series list is replaced as a whole.
  useEffect(() => {
    const chart = chartRef.current;
    if (!chart || chart.isDisposed() || appliedModel.current === model) return;
    chart.setOption(fullOption(model), { replaceMerge: ['series', 'dataset', 'grid', 'xAxis', 'yAxis'] });
    appliedModel.current = model;
  }, [model, fullOption, chartGeneration]);

  // The cursor: mode changes drop the remembered cursor; "off" hides the tooltip at once.
  useEffect(() => {
    resetCursor();
    const chart = chartRef.current;
    if (!chart || chart.isDisposed()) return;
    if (!cursor.shown) {
      chart.dispatchAction({ type: 'hideTip' });
      chart.dispatchAction({ type: 'updateAxisPointer', currTrigger: 'leave' });
    }
  }, [cursor, resetCursor]);

  // The relative reference goes with the main channel, the cursor mode and the x unit.
  useEffect(() => {
    setRelativeReference(null);
  }, [channel.id, props.cursorMode, props.spectrumXAxisUnit]);

  // Box size: the chart follows it, and stacked plot areas are laid out by its height.
  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const observer = new ResizeObserver(() => {
      setBoxHeight(Math.round(box.clientHeight));
      chartRef.current?.resize();
    });
    observer.observe(box);
    setBoxHeight(Math.round(box.clientHeight));
    return () => observer.disconnect();
  }, []);

  // ---- menu ------------------------------------------------------------------------------------
  const onContextMenu = (e: React.MouseEvent) => {
    const chart = chartRef.current;
    const box = boxRef.current;
    if (!chart || !box) return;
    const rect = box.getBoundingClientRect();
    const pos: Pos = [e.clientX - rect.left, e.clientY - rect.top];
    if (gridUnder(chart, model, pos) < 0) return;
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY });
  };

  const changeDisplayMode = (mode: ChartDisplayMode) => {
    if (mode === props.chartDisplayMode) return;
    const chart = chartRef.current;
    if (chart && !chart.isDisposed()) {
      const first = zoom_notes(chart)[0];
      if (first) pendingZoom.current = { notes: [{ start: first.start, end: first.end }], both: true };
    }
    props.onChartDisplayModeChange(mode);
  };

  const ordersValid = props.ordersReferenceFrequencyHz != null && Number.isFinite(props.ordersReferenceFrequencyHz) && props.ordersReferenceFrequencyHz > 0;
  const stackedMulti = props.chartDisplayMode === 'stacked' && visibleIds.length > 1;
  const menuItems: MenuItem[] = [];
  if (spectrumChart) {
    menuItems.push({
      label: t.chart.horizontalAxis,
      submenu: (['Hz', 'RPM', 'Orders'] as const).map((u) => ({
        label: u,
        checked: props.spectrumXAxisUnit === u,
        disabled: u === 'Orders' && !ordersValid,
        title: u === 'Orders' && !ordersValid
          ? by_language(language, 'Въведете обороти на въртене (1X), за да използвате Orders', 'Enter running speed (1X) to use Orders')
          : undefined,
        onSelect: () => props.onSpectrumXAxisUnitChange(u),
      })),
    });
    menuItems.push({
      label: t.chart.amplitude,
      submenu: [
        ...(['Peak', 'RMS'] as const).map((a) => ({
          label: a,
          checked: props.displayAmplitudeType === a,
          onSelect: () => props.onDisplayAmplitudeTypeChange(a),
        })),
        { kind: 'separator' as const },
        { label: 'Log', checked: props.logAmplitudeEnabled, onSelect: () => props.onLogAmplitudeEnabledChange(!props.logAmplitudeEnabled) },
      ],
    });
    menuItems.push({ kind: 'separator' });
  }
  if (visibleIds.length > 1) {
    menuItems.push({
      label: by_language(language, 'Покажи като', 'Show as'),
      submenu: (['overlay', 'stacked'] as const).map((mode) => ({
        label: mode === 'overlay' ? by_language(language, 'Насложени', 'Overlay') : by_language(language, 'Един под друг', 'Stacked'),
        checked: props.chartDisplayMode === mode,
        onSelect: () => changeDisplayMode(mode),
      })),
    });
  }
  menuItems.push({
    label: t.chart.cursor,
    submenu: [
      {
        label: t.chart.pixelAwareCursor,
        disabled: !cursor.peakAvailable,
        title: cursor.peakAvailable ? t.chart.pixelAwareHint : t.chart.pixelAwareUnavailable,
        checked: cursor.peakActive,
        onSelect: () => props.onCursorModeChange(next_cursor_mode(props.cursorMode, 'peak')),
      },
      {
        label: t.chart.normalCursor,
        checked: props.cursorMode === 'normal',
        onSelect: () => props.onCursorModeChange(next_cursor_mode(props.cursorMode, 'normal')),
      },
      {
        label: t.chart.relativeCursor,
        disabled: !cursor.relativeAvailable,
        checked: cursor.relativeActive,
        onSelect: () => props.onCursorModeChange(next_cursor_mode(props.cursorMode, 'relative')),
      },
    ],
  });
  menuItems.push({
    label: t.chart.synchronizeCursors,
    disabled: !stackedMulti,
    checked: props.cursorSynchronizationEnabled,
    onSelect: () => props.onCursorSynchronizationEnabledChange(!props.cursorSynchronizationEnabled),
  });
  menuItems.push({ kind: 'separator' });
  menuItems.push({ label: t.chart.copyChart, onSelect: () => void copyImage() });
  menuItems.push({ label: t.chart.saveChart, onSelect: () => void saveImage() });

  // ---- header ----------------------------------------------------------------------------------
  const rmsEntries = available
    .map((c) => ({ c, rms: overall_rms(c) }))
    .filter((e): e is { c: MeasurementChannel; rms: number } => e.rms !== null);
  const showChannelRow = available.length > 1 && !!props.visibleChannelIds && !!props.onVisibleChannelIdsChange;

  return (
    <div className="chart-view" data-group-main={channel.id}>
      <div className="chart-header">
        <span className="chart-title">{chart_title(channel, spectrumChart)}</span>
        {spectrumChart && props.onToggleRotationControls && (
          <button
            type="button"
            className={`icon-button rotation-toggle${props.harmonicMarkersEnabled ? ' pressed' : ''}`}
            title={by_language(language, 'Обороти и честотен анализ (1X)', 'Running speed and frequency analysis (1X)')}
            aria-label={by_language(language, 'Обороти и честотен анализ (1X)', 'Running speed and frequency analysis (1X)')}
            aria-pressed={props.harmonicMarkersEnabled}
            onClick={props.onToggleRotationControls}
          >
            <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
              <path d="M1 14h9M1 14V2M3 11l3-4 2 2 3-5" fill="none" stroke="currentColor" strokeWidth="1.4" />
              <circle cx="11.5" cy="10.5" r="2.6" fill="none" stroke="currentColor" strokeWidth="1.4" />
              <path d="M13.4 12.4L15.2 14.2" stroke="currentColor" strokeWidth="1.6" />
            </svg>
          </button>
        )}
        {rmsEntries.length > 0 && (
          <span className="chart-rms" title={t.chart.overallRms}>
            {rmsEntries.map(({ c, rms }, i) => (
              <span key={c.id} className="chart-rms-entry">
                {i === 0 ? 'RMS ' : ''}
                {short_label(c.name)}: <b>{rms_format(rms)}</b>
                {c.yUnit ? ` ${c.yUnit}` : ''}
              </span>
            ))}
          </span>
        )}
      </div>
      {showChannelRow && (
        <div className="chart-channels">
          {available.map((c, i) => {
            const visible = visibleIds.includes(c.id);
            const only = visible && visibleIds.length === 1;
            const readings = readings_text(c, props.readings);
            const label = short_label(c.name);
            const colour = channel_colour(c.name, i, props.channelColorPreferences, resolvedTheme);
            return (
              <span key={c.id} className="chart-channel">
                <label title={readings || undefined}>
                  <input
                    type="checkbox"
                    checked={visible}
                    disabled={only}
                    onChange={(e) => {
                      const next = e.target.checked
                        ? available.filter((a) => a.id === c.id || visibleIds.includes(a.id)).map((a) => a.id)
                        : visibleIds.filter((id) => id !== c.id);
                      if (next.length > 0) props.onVisibleChannelIdsChange!(next);
                    }}
                  />
                  <span className={`${i === 0 ? 'main-channel' : ''}${readings ? ' has-readings' : ''}`}>{label}</span>
                </label>
                <ColourButton
                  colour={colour}
                  title={by_language(language, 'Цвят на ', 'Color of ') + label}
                  onPick={(value) => props.onChannelColorChange(colour_key(c.name, i), value)}
                />
              </span>
            );
          })}
        </div>
      )}
      <div className="chart-source" title={props.sourceFilePath}>
        {source_line(props.sourceFileName, props.sourceMeasurementTime)}
      </div>
      <div className="chart-area">
        <div className="chart-box" ref={boxRef} onContextMenu={onContextMenu} data-testid={`chart-${channel.id}`} />
        {markerTip && (
          <div className="marker-tip" style={{ left: markerTip.x + 14, top: markerTip.y + 14 }} dangerouslySetInnerHTML={{ __html: markerTip.html }} />
        )}
      </div>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems} onClose={() => setMenu(null)} />}
    </div>
  );
}

function ColourButton({ colour, title, onPick }: { colour: string; title: string; onPick: (c: string) => void }): ReactNode {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button
        type="button"
        className="colour-swatch"
        style={{ background: colour }}
        title={title}
        aria-label={title}
        onClick={() => {
          if (input.current) {
            input.current.value = colour.toLowerCase();
            input.current.click();
          }
        }}
      />
      <input ref={input} type="color" className="hidden-colour-input" tabIndex={-1} onChange={(e) => onPick(e.target.value)} />
    </>
  );
}
