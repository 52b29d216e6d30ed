// The Spectrum tab without the waterfall: the current block's spectrum computed in the page
// (RMS, auto power or envelope) with its level and RPM, or in the ASA mode an averaged spectrum
// of the whole recording with the picked group's peaks marked, above the ASA results panel.

import { useCallback, useMemo, type ReactNode } from 'react';
import type { BlockSpectrum, Quantity, SpectrumPoint } from '../../recorder/spectrum';
import { spectrum_of_block, type BlockSpectrumSettings } from '../../recorder/block_spectrum';
import { block_level, trend_block_rpm } from '../../recorder/block_level';
import type { BlockStatisticsRow, RpmResult, VibrationMetadata, WavBlockChannel } from '../../types/recorder';
import { RECORDER_TEXTS, SPECTRUM_TEXTS as T } from '../../recorder/recorder_texts';
import { axis_number_label, fixed_trimmed } from '../../format/number_format';
import { escape_html } from '../../format/html';
import { failure_text } from '../../format/failure_text';
import type { AsaRequest } from '../../types/asa';
import type { AsaSpectrumMode } from './recorder_settings';
import type { HeldAsaSpectra } from './recording_loads';
import type { PickedGroup, ZoomMemory, ZoomRange } from './asa_memory';
import type { Locale } from '../../locales/types';
import type { ResolvedTheme } from '../../types/measurement';
import type { AsaGroupSelection } from './asa';
import { useKeptThroughAFrame } from './after_a_frame';
import { AsaResultsPanel } from './AsaResultsPanel';
import { RecorderChart, type ChartEvents } from './RecorderChart';
import { AXIS_LABEL_COLOUR, FAINT_SPLIT_LINE, KEEP_MARGINS } from '../../chart_options/recorder_style';

export type OverlayLabels = Locale['recorderAsaOverlay'];

export interface SpectrumSettings extends BlockSpectrumSettings {
  channel: number;
  spectrumOn: boolean;
  asaMode: boolean;
  asaSpectrumMode: AsaSpectrumMode;
}

interface Displayed {
  points: SpectrumPoint[];
  peakHold?: SpectrumPoint[];
  unit: string;
  df: number | null;
  fmax: number;
  floor: number | null;
  blockCount?: number;
}

const six = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v.toPrecision(6) : '—');

interface TipParam {
  marker?: string;
  seriesIndex?: number;
  value?: unknown;
  axisValue?: number;
}
const tip_value = (p: TipParam | undefined) => (Array.isArray(p?.value) ? p.value[1] : undefined);

function spectrum_option(args: {
  displayed: Displayed;
  seriesName: string;
  xMax: number;
  markers: number[];
  combined: boolean;
  labels: OverlayLabels;
  theme: ResolvedTheme;
  zoom: ZoomRange | null;
}): Record<string, unknown> {
  const { displayed: d, labels } = args;
  const unit = escape_html(d.unit);
  const markLine = args.markers.length
    ? {
        silent: true,
        symbol: 'none',
        label: { show: false },
        lineStyle: { color: '#db8f25', width: 1, type: 'dashed' },
        data: args.markers.map((f) => ({ xAxis: f })),
      }
    : undefined;
  const line = (name: string, data: SpectrumPoint[], colour: string, withMarkers: boolean) => ({
    type: 'line',
    name,
    data,
    showSymbol: false,
    lineStyle: { color: colour, width: 1 },
    itemStyle: { color: colour },
    emphasis: { disabled: true },
    ...(withMarkers && markLine ? { markLine } : {}),
  });
  const dark = args.theme === 'dark';
  const series = args.combined
    ? [
        line(labels.peak, d.peakHold ?? [], dark ? '#7896ae' : '#a8c3d6', false),
        line(labels.linear, d.points, dark ? '#55baff' : '#1768aa', true),
      ]
    : [line(args.seriesName, d.points, '#328dc7', true)];
  const formatter = (params: TipParam | TipParam[]) => {
    const list = Array.isArray(params) ? params : [params];
    const f = list[0]?.axisValue;
    const hz = typeof f === 'number' ? f.toFixed(3) : '—';
    if (!args.combined) return `${hz} Hz<br/>${list[0]?.marker ?? ''}${six(tip_value(list[0]))} ${unit}`;
    const of = (i: number) => six(tip_value(list.find((p) => p.seriesIndex === i)));
    return [
      `${escape_html(labels.frequency)}: ${hz} Hz`,
      `${escape_html(labels.linear)}: ${of(1)} ${unit}`,
      `${escape_html(labels.peak)}: ${of(0)} ${unit}`,
    ].join('<br/>');
  };
  const option: Record<string, unknown> = {
    animation: false,
    backgroundColor: 'transparent',
    grid: { top: 24, right: 44, bottom: 54, left: 78, ...KEEP_MARGINS },
    tooltip: { trigger: 'axis', triggerOn: 'none', axisPointer: { type: 'line', snap: true }, formatter },
    xAxis: {
      type: 'value',
      name: 'Hz',
      min: 0,
      max: args.xMax,
      axisLabel: { color: AXIS_LABEL_COLOUR, formatter: (v: number) => fixed_trimmed(v, 3) },
      nameTextStyle: { color: AXIS_LABEL_COLOUR },
      splitLine: { show: true, ...FAINT_SPLIT_LINE },
      axisPointer: { snap: true },
    },
    yAxis: {
      type: 'value',
      name: d.unit,
      min: 0,
      // Labels too close to show apart are left out (a label's line as high as its glyphs).
      axisLabel: { color: AXIS_LABEL_COLOUR, formatter: axis_number_label, hideOverlap: true, lineHeight: 14 },
      nameTextStyle: { color: AXIS_LABEL_COLOUR },
      splitLine: { show: true, ...FAINT_SPLIT_LINE },
    },
    series,
  };
  if (args.combined) {
    option.toolbox = {
      right: 44,
      feature: {
        dataZoom: { yAxisIndex: 'none', filterMode: 'none', title: { zoom: labels.zoom, back: labels.zoomBack } },
        restore: { title: labels.restore },
      },
    };
    option.dataZoom = [
      {
        type: 'inside',
        xAxisIndex: 0,
        filterMode: 'none',
        zoomOnMouseWheel: true,
        moveOnMouseMove: true,
        ...(args.zoom ?? {}),
      },
    ];
  }
  return option;
}

export interface SpectrumPaneProps {
  metadata: VibrationMetadata | null;
  sampleRate: number;
  blockChannel: WavBlockChannel | null;
  blockCurrent: boolean;
  settings: SpectrumSettings;
  statRow: BlockStatisticsRow | null;
  rpm: RpmResult | null;
  rpmLoading: boolean;
  rpmError: string;
  blockStart: number;
  blockEnd: number;
  asaRequest: AsaRequest | null;
  asaContext: string;
  labels: OverlayLabels;
  theme: ResolvedTheme;
  heldSpectra: HeldAsaSpectra | null;
  spectraLoading: boolean;
  spectraError: string;
  pickedGroup: PickedGroup | null;
  onPickGroup: (selection: AsaGroupSelection | null) => void;
  zoom: ZoomMemory;
}

export function RecorderSpectrumPane(props: SpectrumPaneProps): ReactNode {
  const { metadata, settings: st, blockChannel, asaContext, labels } = props;
  const fs = props.sampleRate;
  const averaged = st.asaMode && st.asaSpectrumMode !== 'current';

  // The spectrum is computed again only when a setting it is computed from changes.
  const {
    spectrumOn,
    quantity,
    spectrumType,
    envelopeQuantity,
    envelopeHpf,
    envelopeLpf,
    envelopeFmax,
    integrationFloor,
  } = st;
  const computed = useMemo((): { spectrum: BlockSpectrum; source: Quantity } | { error: string } | null => {
    if (!metadata || !blockChannel || !spectrumOn) return null;
    const settings = {
      quantity,
      spectrumType,
      envelopeQuantity,
      envelopeHpf,
      envelopeLpf,
      envelopeFmax,
      integrationFloor,
    };
    try {
      return spectrum_of_block(blockChannel, fs, metadata, settings, T.unsupportedQuantity);
    } catch (e) {
      return { error: failure_text(e) };
    }
  }, [
    metadata,
    blockChannel,
    fs,
    spectrumOn,
    quantity,
    spectrumType,
    envelopeQuantity,
    envelopeHpf,
    envelopeLpf,
    envelopeFmax,
    integrationFloor,
  ]);
  const computedSpectrum = useMemo(() => (computed && 'spectrum' in computed ? computed : null), [computed]);

  const held = props.heldSpectra && props.heldSpectra.context === asaContext ? props.heldSpectra.spectra : null;
  const entry = held?.find((e) => e.channelIndex === st.channel) ?? null;

  const mode = st.asaSpectrumMode;
  const displayed = useMemo((): Displayed | null => {
    if (averaged) {
      if (!held) return null;
      const pairs = (values: number[] | undefined): SpectrumPoint[] =>
        entry && values ? entry.frequenciesHz.map((f, i) => [f, values[i]]) : [];
      return {
        points: pairs(mode === 'peak' ? entry?.peakHold : entry?.linearAverage),
        peakHold: mode === 'combined' ? pairs(entry?.peakHold) : undefined,
        unit: entry?.unit ?? '',
        df: entry?.frequencyResolutionHz ?? null,
        fmax: entry?.frequenciesHz.at(-1) ?? 0,
        floor: entry?.integrationFloorHz ?? null,
        blockCount: entry?.blockCount,
      };
    }
    if (!computedSpectrum) return null;
    const sp = computedSpectrum.spectrum;
    return { points: sp.points, unit: sp.unit, df: sp.df, fmax: sp.fmax, floor: sp.integrationFloor };
  }, [averaged, held, entry, mode, computedSpectrum]);

  const rmsAsa = st.asaMode && st.spectrumType === 'rms';
  const xMax = rmsAsa && props.asaRequest ? props.asaRequest.bandHighHz : (displayed?.fmax ?? 0);
  const picked = props.pickedGroup;
  const markers = useMemo(() => {
    if (!rmsAsa || !picked || picked.context !== asaContext || picked.selection.channelIndex !== st.channel) return [];
    return picked.selection.frequenciesHz.filter(
      (f): f is number => typeof f === 'number' && Number.isFinite(f) && f >= 0 && f <= xMax,
    );
  }, [rmsAsa, picked, asaContext, st.channel, xMax]);

  // Level and RPM of the current block, outside the averaged view.
  let level: number | null = null;
  let blockRpm: number | null = null;
  if (computedSpectrum && blockChannel) {
    level = block_level({
      type: st.spectrumType,
      spectrum: computedSpectrum.spectrum,
      source: computedSpectrum.source,
      quantity: st.quantity,
      samples: blockChannel.samples,
      row: props.statRow,
      channel: st.channel,
    });
  }
  if (metadata?.hasTacho && props.blockCurrent) {
    if (props.statRow) blockRpm = props.statRow.rpm;
    else if (props.rpm && !props.rpm.plotDecimated && !props.rpmLoading && !props.rpmError) {
      blockRpm = trend_block_rpm(props.rpm, props.blockStart / fs, props.blockEnd / fs);
    }
  }

  const combined = averaged && st.asaSpectrumMode === 'combined';
  const seriesName = averaged
    ? T.series[st.asaSpectrumMode === 'linear' ? 'linear' : 'peak']
    : T.series[st.spectrumType];

  let title: string | null = null;
  if (displayed) {
    const parts = [`${RECORDER_TEXTS.channel(st.channel + 1)} · `];
    if (averaged) parts.push(`${combined ? labels.mode : seriesName} · ${T.fftBlocks(displayed.blockCount ?? '—')}`);
    else parts.push(`${seriesName}${level !== null && Number.isFinite(level) ? ` ${level.toFixed(2)}` : ''}`);
    // The unit belongs to the spectrum, not to the block count: set off by its own separator.
    parts.push(
      `${averaged ? ' · ' : ' '}${T.resolution(displayed.unit, displayed.df !== null ? displayed.df.toFixed(4) : '—')}`,
    );
    if (!averaged && st.spectrumType === 'envelope' && computedSpectrum) {
      const s = computedSpectrum.spectrum;
      parts.push(` · ${T.band((s.bandLow ?? NaN).toFixed(2), (s.bandHigh ?? NaN).toFixed(2), s.fmax.toFixed(2))}`);
    }
    if (!averaged && blockRpm !== null && Number.isFinite(blockRpm)) parts.push(` · ${T.rpm(Math.round(blockRpm))}`);
    if (displayed.floor !== null) parts.push(` · ${T.integration(displayed.floor.toFixed(3))}`);
    title = parts.join('');
  }

  const zoom = props.zoom;
  const option = useMemo(
    () =>
      displayed
        ? spectrum_option({
            displayed,
            seriesName,
            xMax,
            markers,
            combined,
            labels,
            theme: props.theme,
            zoom: combined ? zoom.get() : null,
          })
        : null,
    // The option is rebuilt from what it shows; the remembered zoom is read at each rebuild.
    [displayed, seriesName, xMax, markers, combined, labels, props.theme, zoom],
  );
  const peakPoints = displayed ? (combined ? (displayed.peakHold ?? []) : displayed.points) : null;

  const onZoom = useCallback(
    (e: unknown) => {
      const ev = e as ZoomRange & { batch?: ZoomRange[] };
      const z = ev.batch?.[0] ?? ev;
      zoom.set(
        typeof z.startValue === 'number' && typeof z.endValue === 'number'
          ? { startValue: z.startValue, endValue: z.endValue }
          : { start: z.start, end: z.end },
      );
    },
    [zoom],
  );
  const events = useMemo<ChartEvents>(
    () => ({
      datazoom: (e) => onZoom(e),
      restore: (_e, chart) => {
        zoom.set(null);
        chart.dispatchAction({ type: 'dataZoom', dataZoomIndex: 0, start: 0, end: 100 });
      },
    }),
    [onZoom, zoom],
  );

  // While a message stands in for the spectrum (each block read after a step, say), the chart
  // stays built, hidden with what it showed last, and is only given its next option; the message
  // shows once the wait has lasted past a frame (a quick read goes from one spectrum to the next).
  const shown =
    option && title !== null && !(averaged && !held)
      ? { option, title, peakPoints, events: combined ? events : undefined }
      : null;
  const { kept, missing } = useKeptThroughAFrame(shown);
  const chart = kept && (
    <div className="recorder-spectrum" hidden={missing}>
      <div className="recorder-spectrum-title" data-testid="recorder-spectrum-title" title={kept.title}>
        {kept.title}
      </div>
      <RecorderChart
        option={kept.option}
        theme={props.theme}
        peakPoints={kept.peakPoints}
        onEvents={kept.events}
        testId="recorder-spectrum-chart"
      />
    </div>
  );
  let message: string | null = null;
  if (missing) {
    if (averaged) message = props.spectraError || (props.spectraLoading ? T.averaging : T.waitingForSpectra);
    else if (!st.spectrumOn) message = T.spectrumOff;
    else if (computed && 'error' in computed) message = computed.error;
    else message = metadata ? T.readingBlock : RECORDER_TEXTS.noRecording;
  }
  const area = (
    <>
      {chart}
      {message !== null && <div className="recorder-pane-message">{message}</div>}
    </>
  );

  const split = st.asaMode && (averaged || (metadata !== null && st.spectrumOn)) && props.asaRequest !== null;
  if (!split) return area;
  return (
    <div className="recorder-asa-layout">
      <div className="recorder-asa-spectrum">{area}</div>
      <div className="recorder-asa-panel">
        <AsaResultsPanel
          key={asaContext}
          request={props.asaRequest!}
          selectedChannel={st.channel}
          onSelectGroup={props.onPickGroup}
        />
      </div>
    </div>
  );
}
