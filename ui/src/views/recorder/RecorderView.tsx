// The recorder mode: one AVV-711 vibration recording, opened through its own dialog and probed;
// an overview of the selected channel with the RPM trend, the current block's waveform, a
// transport that walks the block through the recording, and an analysis pane with the block's
// spectrum (2D, 3D waterfall or ASA), the statistics table and their trend. The settings are one
// record (recorder_settings), the reads of the recording one module (recording_loads); the
// panes, the splitters, auto play and what is kept with the ASA context are rooms of their own,
// composed here.

import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { backend } from '../../app/backend';
import { failure_text } from '../../format/failure_text';
import type { Locale } from '../../locales/types';
import type { LanguageCode, ResolvedTheme } from '../../types/measurement';
import { texts_for } from '../../settings/language_texts';
import { RECORDER_LANGUAGE_TEXTS, RECORDER_TEXTS, VIEW_TEXTS as T } from '../../recorder/recorder_texts';
import { asa_context, asa_request } from '../../recorder/asa_request';
import { block_geometry, step_position } from '../../recorder/block_geometry';
import { initial_block_size } from '../../recorder/settings_choices';
import { statistics_row_at_start } from '../../recorder/statistics';
import { InfoDialog, SettingsDialog, type SettingsHandlers } from './RecorderDialogs';
import { useStatisticsJob } from './statistics_job';
import { RecorderStatisticsTable } from './RecorderStatisticsTable';
import { RecorderStatisticsTrend } from './RecorderStatisticsTrend';
import { StatisticsFailureNote } from './StatisticsStatus';
import { RecorderSpectrumPane } from './RecorderSpectrumPane';
import { RecorderWaterfall3D } from './RecorderWaterfall3D';
import { warm_gl } from '../../charts/gl_warm';
import { ready_value, useRecordingLoads, useRecordingParams } from './recording_loads';
import {
  DEFAULT_RECORDER_SETTINGS,
  NEW_RECORDING,
  patch_recorder_settings,
  type AnalysisTab,
  type RecorderSettingsPatch,
} from './recorder_settings';
import { RecorderToolbar } from './RecorderToolbar';
import { RecorderStatusBar } from './RecorderStatusBar';
import { StepHintContext } from './StepHint';
import { step_hint_text } from '../../recorder/step_hint';
import './recorder.css';
import { base_name } from '../../format/file_name';
import { Splitter, useSplitterDrags } from './RecorderSplitters';
import { useAutoPlay } from './use_auto_play';
import { useAsaMemory } from './asa_memory';
import { RecorderOverviewPane } from './RecorderOverviewPane';
import { RecorderBlockPane } from './RecorderBlockPane';
import { RecorderAnalysisHeader } from './RecorderAnalysisHeader';
import { TabBody } from './TabBody';

export interface RecorderViewProps {
  filePath: string;
  resolvedTheme: ResolvedTheme;
  asaOverlayLabels: Locale['recorderAsaOverlay'];
  /** The interface language, of the few texts that follow it. */
  language: LanguageCode;
  onFileSelected: (path: string) => void;
  onClose: () => void;
}

const RECORDING_FILTERS = [{ name: T.wavFiles, extensions: ['wav'] }];
export function RecorderView(props: RecorderViewProps): ReactNode {
  const { filePath, resolvedTheme: theme, asaOverlayLabels } = props;
  const languageTexts = texts_for(props.language, RECORDER_LANGUAGE_TEXTS);
  const [settings, setSettings] = useState(DEFAULT_RECORDER_SETTINGS);
  const patch = useCallback((p: RecorderSettingsPatch) => setSettings((s) => patch_recorder_settings(s, p)), []);
  const { channel, quantity, spectrumType, tab, spectrumOn, waterfall, asaMode, asaSpectrumMode, integrationFloor } =
    settings;
  const [dialog, setDialog] = useState<'info' | 'settings' | null>(null);
  // The analysis tabs shown so far: each stays built, hidden while another one is shown.
  const shownTabs = useRef(new Set<AnalysisTab>());

  // ---- the recording: its loads, its geometry ----
  const { loads, state } = useRecordingLoads({
    probed: (probe) => patch({ blockSize: initial_block_size(probe.sampleFrames) }),
    blockFailed: () => patch({ autoPlay: false }),
  });
  const probeState = ready_value(state.probe);
  const probe = probeState && probeState.path === filePath ? probeState.probe : null;
  const metadata = probe && probe.classification === 'avv711_vibration' ? probe.vibration : null;
  const fs = metadata?.sampleRateHz ?? 1;
  const totalFrames = probe?.sampleFrames ?? 0;
  const geometry = block_geometry(settings.blockSize, totalFrames, settings.overlap, settings.position);
  const { blockFrames, lastStart, step, start: blockStart, end: blockEnd } = geometry;
  const averagedView = asaMode && tab === 'spectrum' && asaSpectrumMode !== 'current';

  const asaRequest = useMemo(
    () =>
      metadata
        ? asa_request(
            filePath,
            { blockFrames, step },
            quantity,
            { sampleRateHz: fs, highPassHz: metadata.highPassHz, lowPassHz: metadata.lowPassHz },
            integrationFloor,
          )
        : null,
    [metadata, filePath, blockFrames, step, quantity, fs, integrationFloor],
  );
  const asaContext = asaRequest ? asa_context(asaRequest) : '';
  const averaged = useMemo(
    () => (averagedView && asaRequest ? { request: asaRequest, context: asaContext } : null),
    [averagedView, asaRequest, asaContext],
  );
  useRecordingParams(loads, { filePath, metadata, totalFrames, channel, blockStart, blockFrames, averaged });

  // A new recording starts at the first channel's first block.
  useEffect(() => patch(NEW_RECORDING), [filePath, patch]);
  // A recording open: the 3D waterfall's pipeline is readied while the page is idle.
  useEffect(() => {
    if (metadata && totalFrames > 0) void warm_gl();
  }, [metadata, totalFrames]);

  const overview = ready_value(state.overview);
  const rpm = ready_value(state.rpm);
  const rpmError = state.rpm.state === 'failed' ? state.rpm.error : '';
  const blockState = ready_value(state.block);
  const block =
    blockState &&
    blockState.path === filePath &&
    blockState.block.startFrame === blockStart &&
    blockState.block.frameCount === blockFrames
      ? blockState.block
      : null;
  const blockChannel = block?.channels.find((c) => c.channelIndex === channel) ?? null;
  const blockReading = state.block.state === 'loading';
  const probeLoading = state.probe.state === 'loading';

  const stats = useStatisticsJob({
    filePath,
    enabled: metadata !== null && totalFrames > 0,
    blockFrames,
    stepFrames: step,
    integrationFloor,
  });
  const channels = metadata?.dataChannels ?? 0;
  // Whether the status bar cuts the statistics' failure: the Spectrum tab then shows it whole (the
  // Table and Trend tabs always do).
  const [failureCut, setFailureCut] = useState(false);
  const stepHint = useCallback(
    (error: string) =>
      step_hint_text(error, languageTexts, {
        frames: totalFrames,
        blockSize: settings.blockSize,
        overlap: settings.overlap,
        channels,
      }),
    [languageTexts, totalFrames, settings.blockSize, settings.overlap, channels],
  );
  const statRow = useMemo(
    () => (stats.data ? statistics_row_at_start(stats.data, blockStart) : null),
    [stats.data, blockStart],
  );

  // ---- auto play: each move waits for its block ----
  useAutoPlay({
    autoPlay: settings.autoPlay,
    interval: settings.autoPlayInterval,
    spectrumOn,
    metadata,
    averagedView,
    blockReading,
    blockChannel,
    blockStart,
    lastStart,
    step,
    patch,
  });
  const { zoom, pickedGroup, onPickGroup } = useAsaMemory(asaContext);

  // ---- user actions ----
  const openRecording = async () => {
    try {
      const path = await backend().openDialog({ multiple: false, filters: RECORDING_FILTERS });
      if (typeof path === 'string' && path) {
        patch({ autoPlay: false });
        props.onFileSelected(path);
      }
    } catch (error) {
      loads.setMessage(T.openFailed(failure_text(error)));
    }
  };
  const stepBy = (direction: 1 | -1) => {
    if (averagedView) return patch({ autoPlay: false });
    patch({ position: step_position(blockStart, step, direction, lastStart), autoPlay: false });
  };
  const togglePlay = () => patch({ autoPlay: !settings.autoPlay, ...(blockStart >= lastStart ? { position: 0 } : {}) });
  const settingsHandlers: SettingsHandlers = {
    blockSize: (size) => patch({ blockSize: size, autoPlay: false }),
    overlap: (o) => patch({ overlap: o, autoPlay: false }),
    quantity: (q) => patch({ quantity: q }),
    spectrumType: (t) => patch({ spectrumType: t }),
    set: patch,
  };

  // ---- layout: splitters ----
  const { mainRef, upperRef, dragging, startHeightDrag, startWidthDrag } = useSplitterDrags(settings, patch);

  const transportDisabled = !metadata || averagedView;
  const asaDisabled = !metadata || totalFrames < 4 || !spectrumOn;

  let spectrumBody: ReactNode = null;
  let tableBody: ReactNode = null;
  let trendBody: ReactNode = null;
  const statsView = { data: stats.data, error: stats.error, cancelled: stats.cancelled, onRetry: stats.retry };
  const noRecording = <div className="recorder-pane-message">{RECORDER_TEXTS.noRecording}</div>;
  if (waterfall) {
    spectrumBody =
      metadata && spectrumOn ? (
        <RecorderWaterfall3D
          filePath={filePath}
          resolvedTheme={theme}
          channel={channel}
          blockFrames={blockFrames}
          stepFrames={step}
          totalFrames={totalFrames}
          sampleRate={fs}
          highPass={metadata.highPassHz || 0}
          lowPass={metadata.lowPassHz || 0}
          integrationFloor={integrationFloor}
          quantity={quantity}
          spectrumType={spectrumType}
          envelopeQuantity={settings.envelopeQuantity}
          envelopeLow={settings.envelopeHpf}
          envelopeHigh={settings.envelopeLpf}
          envelopeFmax={settings.envelopeFmax}
        />
      ) : (
        <div className="recorder-pane-message">{T.noWaterfallSpectrum}</div>
      );
  }
  if (tab === 'table' || shownTabs.current.has('table')) {
    tableBody =
      metadata && totalFrames > 0 ? (
        <RecorderStatisticsTable
          key={`${filePath}|${blockFrames}|${step}`}
          sourceFileName={base_name(filePath)}
          sourceFilePath={filePath}
          {...statsView}
          quantity={quantity}
          selectedStart={blockStart}
          onSelect={(frame) => patch({ position: frame, autoPlay: false })}
        />
      ) : (
        noRecording
      );
  }
  if (tab === 'trend' || shownTabs.current.has('trend')) {
    trendBody =
      metadata && totalFrames > 0 ? (
        <RecorderStatisticsTrend
          {...statsView}
          quantity={quantity}
          channel={channel}
          duration={totalFrames / fs}
          startSeconds={blockStart / fs}
          endSeconds={blockEnd / fs}
          theme={theme}
        />
      ) : (
        noRecording
      );
  }
  if (!waterfall) {
    spectrumBody = (
      <RecorderSpectrumPane
        metadata={metadata}
        sampleRate={fs}
        blockChannel={blockChannel}
        blockCurrent={block !== null}
        settings={settings}
        statRow={statRow}
        rpm={rpm}
        rpmLoading={state.rpm.state === 'loading'}
        rpmError={rpmError}
        blockStart={blockStart}
        blockEnd={blockEnd}
        asaRequest={asaRequest}
        asaContext={asaContext}
        labels={asaOverlayLabels}
        theme={theme}
        heldSpectra={state.heldSpectra}
        spectraLoading={state.spectra.state === 'loading'}
        spectraError={state.spectra.state === 'failed' ? state.spectra.error : ''}
        pickedGroup={pickedGroup}
        onPickGroup={onPickGroup}
        zoom={zoom}
      />
    );
  }

  shownTabs.current.add(tab);
  // In the ASA mode the spectrum's body goes away with the tab (its results panel with it).
  if (asaMode && tab !== 'spectrum') shownTabs.current.delete('spectrum');

  const mainStyle = { '--recorder-top-height': `${settings.upperHeight}px` } as CSSProperties;
  const upperStyle = { '--recorder-left-percent': `${settings.leftShare * 100}%` } as CSSProperties;

  return (
    <StepHintContext.Provider value={stepHint}>
      <div className="recorder-view" data-testid="recorder-view">
        <RecorderToolbar
          settings={settings}
          onChange={patch}
          channelCount={metadata ? metadata.dataChannels : null}
          start={blockStart}
          lastStart={lastStart}
          transportDisabled={transportDisabled}
          onOpen={() => void openRecording()}
          onInfo={() => setDialog('info')}
          onSettings={() => setDialog('settings')}
          onStep={stepBy}
          onTogglePlay={togglePlay}
        />

        <div className="recorder-main" ref={mainRef} style={mainStyle}>
          <div className="recorder-upper" ref={upperRef} style={upperStyle}>
            <RecorderOverviewPane
              filePath={filePath}
              metadata={metadata}
              probeLoading={probeLoading}
              overview={overview}
              rpm={rpm}
              rpmLoading={state.rpm.state === 'loading'}
              rpmError={rpmError}
              totalFrames={totalFrames}
              sampleRate={fs}
              blockStart={blockStart}
              blockEnd={blockEnd}
              theme={theme}
            />
            <Splitter vertical active={dragging === 'v'} onPointerDown={startWidthDrag} />
            <RecorderBlockPane
              filePath={filePath}
              blockChannel={blockChannel}
              probeLoading={probeLoading}
              blockStart={blockStart}
              blockEnd={blockEnd}
              sampleRate={fs}
              theme={theme}
            />
          </div>
          <Splitter vertical={false} active={dragging === 'h'} onPointerDown={startHeightDrag} />
          <section className="recorder-pane recorder-analysis-pane">
            <RecorderAnalysisHeader
              settings={settings}
              patch={patch}
              asaDisabled={asaDisabled}
              asaOverlayLabels={asaOverlayLabels}
            />
            {failureCut && stats.error && tab === 'spectrum' && <StatisticsFailureNote error={stats.error} />}
            {shownTabs.current.has('spectrum') && (
              <TabBody shown={tab === 'spectrum'} name={T.tabs.spectrum} filePath={filePath}>
                {spectrumBody}
              </TabBody>
            )}
            {tableBody && (
              <TabBody shown={tab === 'table'} name={T.tabs.table} filePath={filePath}>
                {tableBody}
              </TabBody>
            )}
            {trendBody && (
              <TabBody shown={tab === 'trend'} name={T.tabs.trend} filePath={filePath}>
                {trendBody}
              </TabBody>
            )}
          </section>
        </div>

        <RecorderStatusBar
          sampleRate={metadata ? fs : null}
          sampleFrames={probe ? probe.sampleFrames : null}
          blockFrames={blockFrames}
          overlap={settings.overlap}
          step={step}
          blockReading={blockReading}
          statistics={stats}
          rpmError={rpmError}
          message={state.message}
          preparingTable={languageTexts.preparingTable}
          onFailureCut={setFailureCut}
        />

        {dialog === 'info' && (
          <InfoDialog filePath={filePath} probe={probe} rpm={rpm} rpmError={rpmError} onClose={() => setDialog(null)} />
        )}
        {dialog === 'settings' && (
          <SettingsDialog
            settings={settings}
            totalFrames={totalFrames}
            blockFrames={blockFrames}
            sampleRate={fs}
            on={settingsHandlers}
            onClose={() => setDialog(null)}
          />
        )}
      </div>
    </StepHintContext.Provider>
  );
}
