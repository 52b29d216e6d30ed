// The Spectrum tab without the waterfall: the current block's spectrum computed in the page
// (RMS, auto power or envelope) with its level and RPM, or in the ASA mode an averaged spectrum
// of the whole recording with the picked group's peaks marked, above the ASA results panel.

import { useCallback, useMemo, type ReactNode } from 'react';
import type { BlockSpectrum, Quantity, SpectrumPoint } from '../../recorder/spectrum';
import { spectrum_of_block, type BlockSpectrumSettings } from '../../recorder/block_spectrum';
import { block_level, trend_block_rpm } from '../../recorder/block_level';
import type { BlockStatisticsRow, RpmResult, VibrationMetadata, WavBlockChannel } from '../../types/recorder';
import { RECORDER_TEXTS, SPECTRUM_TEXTS as T } from '../../recorder/recorder_texts';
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
import { spectrum_option, type SpectrumLines } from '../../chart_options/recorder/spectrum_option';

export type OverlayLabels = Locale['recorderAsaOverlay'];

export interface SpectrumSettings extends BlockSpectrumSettings {
  channel: number;
  spectrumOn: boolean;
  asaMode: boolean;
  asaSpectrumMode: AsaSpectrumMode;
}

interface Displayed extends SpectrumLines {
  df: number | null;
  fmax: number;
  floor: number | null;
  blockCount?: number;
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
