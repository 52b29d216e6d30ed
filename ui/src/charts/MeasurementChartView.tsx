// One group of channels of the open measurement as an interactive chart: overlaid or stacked,
// Peak or RMS, linear or log, over Hz, RPM or orders, with harmonic markers, cursors, visible
// channels and their colours, and the chart image copied or saved. The view reads the shared view
// settings and changes them by patches; its chart instance and its cursor live in hooks of their
// own, its option is built by `build_chart_model` and its menu by `chart_menu_items`.

import { memo, useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import type { ECharts } from './echarts_setup';
import './echarts_setup'; // the chart parts and themes these charts are drawn with
import type { Locale } from '../locales/types';
import type { MeasurementChannel, ResolvedTheme, RotationStatus, VdcReading } from '../types/measurement';
import {
  channel_colour,
  chart_title,
  colour_key,
  is_spectrum_chart,
  short_label,
  source_line,
} from '../chart_options/channels';
import { overall_rms } from '../chart_options/overall_rms';
import { readings_text } from '../chart_options/readings';
import { rms_format } from '../format/number_format';
import {
  build_chart_model,
  type ChartModel,
  type ChartModelInput,
  type IdentifiedPeakMarker,
} from '../chart_options/chart_model';
import { convert_points } from '../chart_options/points';
import { valid_reference } from '../chart_options/axes';
import { build_identified_peak_markers } from '../analysis/frequency/peak_display';
import type { SignificantPeak } from '../types/frequency_analysis';
import { cursor_conditions } from '../chart_options/cursor/cursor_conditions';
import {
  copy_chart_image,
  register_chart_export,
  save_chart_image_file,
  x_in_view,
  zoom_percent,
} from '../export/chart_image';
import type { XRange } from '../chart_options/decimation';
import { image_size, type MeasurementChartExport } from '../export/chart_export';
import { png_file_name } from '../format/file_name';
import { ContextMenu } from './ContextMenu';
import { chart_menu_items } from './chart_menu';
import { plot_area_at, useChartCursor, type Pos } from './use_chart_cursor';
import { useBoxSize, useChartInstance, type MarkerTip } from './use_chart_instance';
import { chart_box_min_height } from '../chart_options/layout';
import { Floating } from './Floating';
import { place_box, window_bounds } from '../chart_options/placement';
import { TOOLTIP_CLASS } from '../chart_options/option_defaults';
import { texts_for } from '../settings/language_texts';
import { CHART_TEXTS } from './chart_texts';
import { failure_text } from '../format/failure_text';
import { show_failure } from '../app/failure';
import type { ChartGroup } from './chart_groups';
import { visible_ids_for } from './chart_groups';
import { group_patch, type SettingsChange, type ViewSettings } from '../app/view_settings';
import { FileText, OneLineText } from '../app/file_text';
import { isolate } from '../format/file_text';

/** The file the chart's channels come from. */
export interface ChartSource {
  fileName: string;
  filePath: string;
  /** The measurement time text, or null. */
  measurementTime: string | null;
  readings?: VdcReading[] | null;
}

/** The running speed as the charts take it (the typed values once typing pauses). */
export interface ChartRotation {
  frequencyHz: number | null;
  status: RotationStatus;
  ordersReferenceHz: number | null;
  harmonicCount: number;
}

export interface MeasurementChartViewProps {
  group: ChartGroup;
  settings: ViewSettings;
  onSettingsChange: (change: SettingsChange) => void;
  rotation: ChartRotation;
  source: ChartSource;
  identifiedPeaks?: SignificantPeak[];
  identifiedPeaksEnabled: boolean;
  onChartInstanceChange: (channelId: string, chart: ECharts | null) => void;
  t: Locale;
  language: string;
  resolvedTheme: ResolvedTheme;
}

const NO_MARKERS: IdentifiedPeakMarker[] = [];

/** The zoom window in percent of the x axis, and the x range in view on each x axis it moves. */
interface ZoomView {
  start: number;
  end: number;
  inView: readonly (XRange | null)[];
}
const WHOLE_VIEW: ZoomView = { start: 0, end: 100, inView: [] };

const same_range = (a: XRange | null, b: XRange | null) => a === b || (!!a && !!b && a[0] === b[0] && a[1] === b[1]);
const same_view = (a: ZoomView, b: ZoomView) =>
  a.start === b.start &&
  a.end === b.end &&
  a.inView.length === b.inView.length &&
  a.inView.every((r, i) => same_range(r, b.inView[i]));

function report(context: string, error: unknown): void {
  console.error(context, error);
  show_failure(context, failure_text(error));
}

/** The chart, unless it is gone. */
function live_chart(chart: ECharts | null, t: Locale): ECharts {
  if (!chart || chart.isDisposed()) throw new Error(t.errors.noActiveChart);
  return chart;
}

function chart_image_size(chart: ECharts) {
  return image_size({ width: chart.getWidth(), height: chart.getHeight() });
}

export const MeasurementChartView = memo(function MeasurementChartView(props: MeasurementChartViewProps): ReactNode {
  const { t, language, resolvedTheme, group, settings, rotation, source } = props;
  const available = group.channels;
  const channel = available[0];
  const analysis = group.key === 'analysis';
  const stored = analysis ? null : settings.visibleIds[group.key as 'time' | 'spectrum' | 'auxiliary'];
  const visibleKey = (stored ? visible_ids_for(group, stored) : available.map((c) => c.id)).join('\n');
  const visibleIds = useMemo(() => visibleKey.split('\n'), [visibleKey]);
  const displayMode = analysis ? 'overlay' : settings.displayModes[group.key as 'time' | 'spectrum' | 'auxiliary'];
  const cursorMode = settings.cursorModes[group.key];
  const synchronization = analysis ? false : settings.cursorSync[group.key as 'time' | 'spectrum' | 'auxiliary'];
  const spectrumChart = is_spectrum_chart(available);
  const unit = settings.xUnit;

  const boxRef = useRef<HTMLDivElement>(null);
  const chartRef = useRef<ECharts | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  // The tooltip of a harmonic or identified-peak marker under the pointer (markup built by the page).
  const [markerTip, setMarkerTip] = useState<MarkerTip | null>(null);

  const cursor = useMemo(
    () =>
      cursor_conditions({
        mode: cursorMode,
        spectrumChart,
        displayMode,
        visibleCount: visibleIds.length,
        synchronizationEnabled: synchronization,
      }),
    [cursorMode, spectrumChart, displayMode, visibleIds.length, synchronization],
  );

  // Actions read the latest inputs through this ref.
  const latest = useRef(props);
  latest.current = props;

  const liveChart = useCallback(() => live_chart(chartRef.current, latest.current.t), []);
  // The chart's export: the inputs of its model as the screen has them, and its zoom window.
  const modelInputRef = useRef<ChartModelInput>(null!);
  const chartExport = useCallback((): MeasurementChartExport => {
    const { onCopy: _copy, onSave: _save, ...input } = modelInputRef.current;
    return { kind: 'measurement', input, zoom: zoom_percent(liveChart()) };
  }, [liveChart]);
  const copyImage = useCallback(async () => {
    const p = latest.current;
    try {
      await copy_chart_image(chartExport(), chart_image_size(liveChart()), p.t.errors.clipboardUnavailable);
    } catch (e) {
      report(p.t.errors.copyClipboard, e);
    }
  }, [chartExport, liveChart]);
  const saveImage = useCallback(async () => {
    const p = latest.current;
    try {
      const name = png_file_name(p.source.fileName, p.group.channels[0].name, p.settings.displayAmplitudeType);
      await save_chart_image_file(
        chartExport(),
        chart_image_size(liveChart()),
        name,
        p.t.dialogs.pngImage,
        p.source.filePath,
      );
    } catch (e) {
      report(p.t.errors.savePng, e);
    }
  }, [chartExport, liveChart]);
  const onChartInstanceChange = useCallback(
    (id: string, chart: ECharts | null) => {
      if (chart) register_chart_export(chart, chartExport);
      latest.current.onChartInstanceChange(id, chart);
    },
    [chartExport],
  );
  const onCopy = useCallback(() => void copyImage(), [copyImage]);
  const onSave = useCallback(() => void saveImage(), [saveImage]);

  // Markers of the identified peaks, on the main channel's displayed points.
  const peaksShown = spectrumChart && props.identifiedPeaksEnabled && !!props.identifiedPeaks?.length;
  const identifiedPeakMarkers = useMemo(
    () =>
      peaksShown
        ? build_identified_peak_markers({
            peaks: props.identifiedPeaks!,
            chartSeriesData: convert_points(channel, settings.displayAmplitudeType, unit, rotation.ordersReferenceHz),
            sourceAmplitudeType: channel.amplitudeType,
            displayAmplitudeType: settings.displayAmplitudeType,
            unit: channel.yUnit,
            language,
          })
        : NO_MARKERS,
    [
      peaksShown,
      props.identifiedPeaks,
      channel,
      settings.displayAmplitudeType,
      unit,
      rotation.ordersReferenceHz,
      language,
    ],
  );

  const cursorKey = `${channel.id}|${cursorMode}|${unit}`;
  // The model last built: the next one takes over its unchanged parts.
  const modelRef = useRef<ChartModel>(null!);
  const cursorHook = useChartCursor({
    chartRef,
    modelRef,
    cursor,
    referenceKey: cursorKey,
    tooltipContext: () => {
      const p = latest.current;
      return {
        t: p.t,
        channels: p.group.channels,
        unit: p.settings.xUnit,
        displayAmplitudeType: p.settings.displayAmplitudeType,
        ordersReferenceHz: p.rotation.ordersReferenceHz,
      };
    },
  });

  // The tooltips of a chart that goes away, or whose box scrolls, go with it; where its texts, data
  // or place change, a marker's goes (the cursor's is placed again by the cursor itself).
  const { release, hide } = cursorHook;
  const releaseCursor = useCallback(() => {
    release();
    setMarkerTip(null);
  }, [release]);
  const hideTooltips = useCallback(() => {
    hide();
    setMarkerTip(null);
  }, [hide]);
  const dropMarkerTip = useCallback(() => setMarkerTip(null), []);

  const { width: boxWidth, height: boxHeight } = useBoxSize(boxRef);
  // The zoom, followed from the chart: the harmonic labels are placed in what is in view, and long
  // series are drawn for the range in view.
  const [zoomView, setZoomView] = useState(WHOLE_VIEW);
  const xWindow = useMemo(() => ({ start: zoomView.start, end: zoomView.end }), [zoomView.start, zoomView.end]);
  const { attach } = cursorHook;
  const onAttach = useCallback(
    (chart: ECharts) => {
      attach(chart);
      const follow = () => {
        const m = modelRef.current;
        const next = { ...zoom_percent(chart), inView: x_in_view(chart, m.stacked ? m.visible : [0]) };
        setZoomView((v) => (same_view(v, next) ? v : next));
      };
      follow();
      chart.on('datazoom', follow);
      chart.on('restore', () => setZoomView(WHOLE_VIEW));
    },
    [attach],
  );
  const modelInput = useMemo<ChartModelInput>(
    () => ({
      t,
      theme: resolvedTheme,
      channels: available,
      visibleIds,
      displayMode,
      displayAmplitudeType: settings.displayAmplitudeType,
      logAmplitude: settings.logAmplitude,
      unit,
      ordersReferenceHz: rotation.ordersReferenceHz,
      rotationFrequencyHz: rotation.frequencyHz,
      rotationStatus: rotation.status,
      harmonicCount: rotation.harmonicCount,
      harmonicMarkersEnabled: settings.rotationControls,
      colourPreferences: settings.channelColors,
      boxHeight,
      boxWidth,
      xWindow,
      xInView: zoomView.inView,
      cursor,
      relativeReference: cursorHook.relativeReference,
      identifiedPeakMarkers,
      onCopy,
      onSave,
    }),
    [
      t,
      resolvedTheme,
      available,
      visibleIds,
      displayMode,
      settings.displayAmplitudeType,
      settings.logAmplitude,
      unit,
      rotation.ordersReferenceHz,
      rotation.frequencyHz,
      rotation.status,
      rotation.harmonicCount,
      settings.rotationControls,
      settings.channelColors,
      boxHeight,
      boxWidth,
      xWindow,
      zoomView.inView,
      cursor,
      cursorHook.relativeReference,
      identifiedPeakMarkers,
      onCopy,
      onSave,
    ],
  );
  modelInputRef.current = modelInput;
  const model = useMemo(() => build_chart_model(modelInput, modelRef.current), [modelInput]);
  modelRef.current = model;

  const instance = useChartInstance({
    boxRef,
    chartRef,
    model,
    tooltip: cursorHook.tooltip,
    mainChannelId: channel.id,
    displayMode,
    theme: resolvedTheme,
    sourceFilePath: source.filePath,
    onChartInstanceChange,
    onAttach,
    onRelease: releaseCursor,
    onMarkerTip: setMarkerTip,
    onContextChange: dropMarkerTip,
  });

  // When the region around the chart scrolls, its tooltips would stay where they were: they go.
  useEffect(() => {
    const region = boxRef.current?.closest('.workspace-region');
    if (!region) return;
    region.addEventListener('scroll', hideTooltips, { passive: true });
    return () => region.removeEventListener('scroll', hideTooltips);
  }, [hideTooltips]);

  // ---- menu ------------------------------------------------------------------------------------
  const patch = props.onSettingsChange;
  const onContextMenu = (e: React.MouseEvent) => {
    const chart = chartRef.current;
    const box = boxRef.current;
    if (!chart || !box) return;
    const rect = box.getBoundingClientRect();
    const pos: Pos = [e.clientX - rect.left, e.clientY - rect.top];
    if (plot_area_at(chart, model, pos) < 0) return;
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY });
  };
  const menuItems = menu
    ? chart_menu_items(
        {
          t,
          language,
          spectrumChart,
          unit,
          ordersValid: valid_reference(rotation.ordersReferenceHz),
          amplitudeType: settings.displayAmplitudeType,
          logAmplitude: settings.logAmplitude,
          visibleCount: visibleIds.length,
          displayMode,
          cursorMode,
          cursor,
          cursorSynchronization: synchronization,
        },
        {
          unit: (u) => patch({ xUnit: u }),
          amplitudeType: (a) => patch({ displayAmplitudeType: a }),
          logAmplitude: (on) => patch({ logAmplitude: on }),
          displayMode: (mode) => {
            if (mode === displayMode || analysis) return;
            instance.keepZoomForModeChange();
            patch(group_patch('displayModes', group.key, mode));
          },
          cursorMode: (mode) => patch({ cursorModes: { [group.key]: mode } }),
          cursorSynchronization: (on) => patch(group_patch('cursorSync', group.key, on)),
          copy: onCopy,
          save: onSave,
        },
      )
    : [];

  // ---- header ----------------------------------------------------------------------------------
  const rmsEntries = useMemo(
    () =>
      available
        .map((c) => ({ c, rms: overall_rms(c) }))
        .filter((e): e is { c: MeasurementChannel; rms: number } => e.rms !== null),
    [available],
  );
  const showChannelRow = available.length > 1 && !analysis;
  const rotationToggle = spectrumChart && (group.key === 'spectrum' || analysis);
  const own = texts_for(language, CHART_TEXTS);
  const toggleTitle = own.rotationToggle;

  return (
    <div
      className="chart-view"
      data-group-main={channel.id}
      style={
        {
          '--chart-box-min': `${chart_box_min_height(displayMode === 'stacked', visibleIds.length)}px`,
        } as CSSProperties
      }
    >
      <div className="chart-header">
        <FileText className="chart-title" text={chart_title(channel, spectrumChart)} cut />
        {rotationToggle && (
          <button
            type="button"
            className={`icon-button rotation-toggle${settings.rotationControls ? ' pressed' : ''}`}
            title={toggleTitle}
            aria-label={toggleTitle}
            aria-pressed={settings.rotationControls}
            onClick={() => patch((s) => ({ rotationControls: !s.rotationControls }))}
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
                <FileText text={short_label(c.name)} cut />: <b>{rms_format(rms)}</b>
                {c.yUnit ? ' ' : ''}
                {c.yUnit ? <FileText text={c.yUnit} cut /> : null}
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
            const readings = readings_text(c, source.readings);
            const label = short_label(c.name);
            const colour = channel_colour(c.name, i, settings.channelColors, resolvedTheme);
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
                      if (next.length > 0) patch(group_patch('visibleIds', group.key, next));
                    }}
                  />
                  <FileText
                    className={`${i === 0 ? 'main-channel' : ''}${readings ? ' has-readings' : ''}`}
                    text={label}
                    title={readings || undefined}
                    cut
                  />
                </label>
                <ColourButton
                  colour={colour}
                  title={own.colourOf(isolate(label))}
                  onPick={(value) => patch({ channelColors: { [colour_key(c.name, i)]: value } })}
                />
              </span>
            );
          })}
        </div>
      )}
      <OneLineText
        className="chart-source"
        parts={source_line(source.fileName, source.measurementTime)}
        title={isolate(source.filePath)}
      />
      <div className="chart-area">
        <div className="chart-box" ref={boxRef} onContextMenu={onContextMenu} data-testid={`chart-${channel.id}`} />
        {markerTip && (
          <Floating
            className={`marker-tip ${TOOLTIP_CLASS}`}
            z={9000}
            anchor={`${markerTip.x},${markerTip.y}`}
            html={markerTip.html}
            place={(w, h) => place_box(markerTip.x, markerTip.y, w, h, window_bounds(), { x: 14, y: 14 })}
          />
        )}
      </div>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems} onClose={() => setMenu(null)} />}
    </div>
  );
});

function ColourButton({
  colour,
  title,
  onPick,
}: {
  colour: string;
  title: string;
  onPick: (c: string) => void;
}): ReactNode {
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
      <input
        ref={input}
        type="color"
        className="hidden-colour-input"
        tabIndex={-1}
        onChange={(e) => onPick(e.target.value)}
      />
    </>
  );
}
