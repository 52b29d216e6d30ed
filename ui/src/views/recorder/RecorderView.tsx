// The recorder mode: one AVV-711 vibration recording, opened through its own dialog and probed;
// an overview of the selected channel with the RPM trend, the current block's waveform, a
// transport that walks the block through the recording, and an analysis pane with the block's
// spectrum (2D, 3D waterfall or ASA), the statistics table and their trend. The settings are one
// record (recorder_settings), the reads of the recording one module (recording_loads).

import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from 'react';
import { backend } from '../../app/backend';
import { failure_text } from '../../format/failure_text';
import type { Locale } from '../../locales/types';
import type { LanguageCode, ResolvedTheme } from '../../types/measurement';
import { texts_for } from '../../settings/language_texts';
import { RECORDER_LANGUAGE_TEXTS, RECORDER_TEXTS, VIEW_TEXTS as T } from '../../recorder/recorder_texts';
import {
  asa_context,
  asa_request,
  block_geometry,
  finite_range,
  initial_block_size,
  recording_title_name,
  step_position,
} from '../../recorder/view_model';
import { decimate_plot_min_max } from '../../chart_options/decimation';
import { STAT_QUANTITIES, statistics_row_at_start } from '../../recorder/statistics';
import { fixed_trimmed } from '../../format/number_format';
import type { Quantity, SpectrumType } from '../../recorder/spectrum';
import { RecorderChart } from './RecorderChart';
import { block_option, overview_grid, overview_option, RPM_COLOUR, SIGNAL_COLOUR } from './time_charts';
import { block_marks } from './BlockMarks';
import { InfoDialog, SettingsDialog, type SettingsHandlers } from './RecorderDialogs';
import { useStatisticsJob } from './statistics_job';
import { RecorderStatisticsTable } from './RecorderStatisticsTable';
import { RecorderStatisticsTrend } from './RecorderStatisticsTrend';
import { StatisticsFailureNote } from './StatisticsStatus';
import { RecorderSpectrumPane, type ZoomRange } from './RecorderSpectrumPane';
import { RecorderWaterfall3D } from './RecorderWaterfall3D';
import { warm_gl } from '../../charts/gl_warm';
import type { AsaGroupSelection } from './asa';
import { pointer_drag } from './pointer_drag';
import { ready_value, useRecordingLoads, useRecordingParams } from './recording_loads';
import {
  DEFAULT_RECORDER_SETTINGS,
  NEW_RECORDING,
  asa_toggle,
  patch_recorder_settings,
  waterfall_toggle,
  type AnalysisTab,
  type AsaSpectrumMode,
  type RecorderSettingsPatch,
} from './recorder_settings';
import { RecorderToolbar } from './RecorderToolbar';
import { RecorderStatusBar } from './RecorderStatusBar';
import { StepHintContext } from './StepHint';
import { useKeptThroughAFrame } from './after_a_frame';
import { step_hint_text } from '../../recorder/step_hint';
import { ViewBoundary } from '../../app/view_boundary';
import './recorder.css';
import { FileText } from '../../app/file_text';
import { isolate } from '../../format/file_text';
import { base_name } from '../../format/file_name';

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
const quantity_title = (q: Quantity) => T.quantityTitle(STAT_QUANTITIES[q].name, STAT_QUANTITIES[q].unit);

function Splitter(props: {
  vertical: boolean;
  active: boolean;
  onPointerDown: (e: ReactPointerEvent<HTMLDivElement>) => void;
}): ReactNode {
  const kind = props.vertical ? 'vertical' : 'horizontal';
  return (
    <div
      className={`recorder-splitter recorder-splitter-${kind}${props.active ? ' is-active' : ''}`}
      role="separator"
      aria-orientation={kind}
      aria-label={props.vertical ? T.widths : T.heights}
      onPointerDown={props.onPointerDown}
    />
  );
}

// A tab's body, built the first time the tab is shown and kept: hidden, it is not rendered
// again (the page does no work for it); shown again, it is there at once, brought up to date. A
// body that fails says so in its place (tried again for another recording).
const TabBody = memo(
  function TabBody(p: { shown: boolean; name: string; filePath: string; children: ReactNode }): ReactNode {
    return (
      <div className="recorder-tab-body" hidden={!p.shown}>
        <ViewBoundary name={p.name} resetKey={p.filePath}>
          {p.children}
        </ViewBoundary>
      </div>
    );
  },
  (before, after) => !before.shown && !after.shown,
);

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
  const [pickedGroup, setPickedGroup] = useState<{ context: string; selection: AsaGroupSelection } | null>(null);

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
  useEffect(() => {
    if (!settings.autoPlay || !spectrumOn || !metadata || averagedView || blockReading || !blockChannel) return;
    const timer = setTimeout(() => {
      if (blockStart >= lastStart) patch({ autoPlay: false });
      else patch({ position: Math.min(lastStart, blockStart + step) });
    }, settings.autoPlayInterval);
    return () => clearTimeout(timer);
  }, [
    settings.autoPlay,
    spectrumOn,
    metadata,
    averagedView,
    blockReading,
    blockChannel,
    blockStart,
    lastStart,
    step,
    settings.autoPlayInterval,
    patch,
  ]);
  useEffect(() => {
    if (averagedView) patch({ autoPlay: false });
  }, [averagedView, patch]);

  // The overlay chart's zoom range, remembered with the ASA context.
  const zoomMemory = useRef<{ context: string; range: ZoomRange } | null>(null);
  const contextRef = useRef(asaContext);
  contextRef.current = asaContext;
  const zoom = useMemo(
    () => ({
      get: () => (zoomMemory.current?.context === contextRef.current ? zoomMemory.current.range : null),
      set: (range: ZoomRange | null) => {
        zoomMemory.current = range ? { context: contextRef.current, range } : null;
      },
    }),
    [],
  );
  const onPickGroup = useCallback((selection: AsaGroupSelection | null) => {
    setPickedGroup(selection ? { context: contextRef.current, selection } : null);
  }, []);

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
  const mainRef = useRef<HTMLDivElement>(null);
  const upperRef = useRef<HTMLDivElement>(null);
  const [dragging, setDragging] = useState<'h' | 'v' | null>(null);
  const startHeightDrag = (ev: ReactPointerEvent<HTMLDivElement>) => {
    const mainHeight = mainRef.current?.clientHeight ?? 0;
    const h0 = Math.min(settings.upperHeight, mainHeight - 120);
    setDragging('h');
    pointer_drag(
      ev,
      (_dx, dy) => patch({ upperHeight: Math.max(100, Math.min(Math.max(100, mainHeight - 160), h0 + dy)) }),
      () => setDragging(null),
    );
  };
  const startWidthDrag = (ev: ReactPointerEvent<HTMLDivElement>) => {
    const width = upperRef.current?.clientWidth ?? 1;
    const share0 = settings.leftShare;
    setDragging('v');
    pointer_drag(
      ev,
      (dx) => patch({ leftShare: Math.max(0.2, Math.min(0.8, share0 + dx / Math.max(1, width))) }),
      () => setDragging(null),
    );
  };

  // ---- the two time charts ----
  const overviewChart = useMemo(
    () =>
      overview && metadata
        ? overview_option({
            points: overview.points,
            sampled: !overview.complete,
            duration: totalFrames / fs,
            hasTacho: metadata.hasTacho,
            rpm,
          })
        : null,
    [overview, metadata, totalFrames, fs, rpm],
  );
  // The current block's lines and band over the overview: a step moves them, not the chart.
  const hasTacho = metadata?.hasTacho ?? false;
  const overviewMarks = useMemo(() => {
    const grid = overview_grid(hasTacho);
    return block_marks({
      areas: [grid],
      left: grid.left,
      right: grid.right,
      duration: totalFrames / fs,
      start: blockStart / fs,
      end: blockEnd / fs,
      lineWidth: 2,
      dashed: false,
    });
  }, [hasTacho, totalFrames, blockStart, blockEnd, fs]);
  const blockPoints = useMemo(
    () => (blockChannel ? decimate_plot_min_max(blockChannel.samples, blockStart, fs) : null),
    [blockChannel, blockStart, fs],
  );
  const blockChart = useMemo(
    () => (blockPoints ? block_option(blockPoints, blockStart / fs, blockEnd / fs) : null),
    [blockPoints, blockStart, blockEnd, fs],
  );
  // While the next block is read, the chart stays built (hidden once the read outlasts a frame)
  // and is then only given its option.
  const { kept: keptBlockChart, missing: blockMissing } = useKeptThroughAFrame(blockChart);

  const overviewRange = useMemo(
    () => (overview ? finite_range(overview.points.map((p) => (p ? p[1] : null))) : null),
    [overview],
  );
  const rpmRange = useMemo(() => (rpm ? finite_range(rpm.points.map((p) => p.rpm)) : null), [rpm]);
  let rpmNote = '';
  if (metadata?.hasTacho) {
    if (state.rpm.state === 'loading') rpmNote = '…';
    else if (rpmError) rpmNote = T.rpmError;
    else if (rpm && rpmRange)
      rpmNote = `${rpm.plotDecimated ? '≈ ' : ''}${Math.round(rpmRange.min)} – ${Math.round(rpmRange.max)}`;
    else rpmNote = '—';
  }

  const transportDisabled = !metadata || averagedView;
  const envelopeButtons = tab === 'spectrum' && spectrumType === 'envelope';
  const showQuantity = tab !== 'spectrum' || spectrumOn;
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
            <section className="recorder-pane recorder-overview-pane">
              <div
                className="recorder-pane-title"
                data-testid="recorder-overview-title"
                title={T.recording(isolate(recording_title_name(filePath)))}
              >
                {T.recording('')}
                <FileText text={recording_title_name(filePath)} />
                {overviewRange && (
                  <small style={{ color: SIGNAL_COLOUR }}>
                    {overview && !overview.complete ? '≈ ' : ''}
                    {T.range(fixed_trimmed(overviewRange.min, 2), fixed_trimmed(overviewRange.max, 2))}
                  </small>
                )}
                {metadata?.hasTacho && <small style={{ color: RPM_COLOUR }}>{T.rpm(rpmNote)}</small>}
                {overview && !overview.complete && <small>{T.sampledOverview}</small>}
              </div>
              {metadata ? (
                <div className="recorder-overview-charts">
                  <ViewBoundary name={T.overview} resetKey={filePath}>
                    {overviewChart && (
                      <RecorderChart
                        option={overviewChart}
                        under={overviewMarks.under}
                        over={overviewMarks.over}
                        theme={theme}
                        testId="recorder-overview-chart"
                      />
                    )}
                  </ViewBoundary>
                </div>
              ) : (
                <div className="recorder-pane-message">{probeLoading ? T.readingMetadata : T.noVibrationWav}</div>
              )}
            </section>
            <Splitter vertical active={dragging === 'v'} onPointerDown={startWidthDrag} />
            <section className="recorder-pane recorder-block-pane">
              <div className="recorder-pane-title" data-testid="recorder-block-title">
                {T.currentBlock}
                <small>
                  {(blockStart / fs).toFixed(3)}–{(blockEnd / fs).toFixed(3)} s
                </small>
              </div>
              {keptBlockChart && (
                <div className="recorder-block-chart" hidden={blockMissing}>
                  <ViewBoundary name={T.currentBlock} resetKey={filePath}>
                    <RecorderChart option={keptBlockChart} theme={theme} testId="recorder-block-chart" />
                  </ViewBoundary>
                </div>
              )}
              {blockMissing && <div className="recorder-pane-message">{probeLoading ? T.loading : T.noBlock}</div>}
            </section>
          </div>
          <Splitter vertical={false} active={dragging === 'h'} onPointerDown={startHeightDrag} />
          <section className="recorder-pane recorder-analysis-pane">
            <div className="recorder-pane-title recorder-panel-heading">
              <div>
                <div className="recorder-analysis-tabs" role="group" aria-label={T.analysisKind}>
                  {(['spectrum', 'table', 'trend'] as const).map((t) => (
                    <button
                      key={t}
                      type="button"
                      aria-pressed={tab === t}
                      className={tab === t ? 'is-active' : undefined}
                      onClick={() => patch({ tab: t as AnalysisTab })}
                    >
                      {T.tabs[t]}
                    </button>
                  ))}
                </div>
                {tab === 'spectrum' && (
                  <select
                    aria-label={T.spectrumType}
                    title={T.spectrumType}
                    value={spectrumType}
                    onChange={(ev) => patch({ spectrumType: ev.target.value as SpectrumType })}
                  >
                    <option value="rms">{T.spectrumTypes.rms}</option>
                    <option value="auto_power">{T.spectrumTypes.auto_power}</option>
                    <option value="envelope">{T.spectrumTypes.envelope}</option>
                  </select>
                )}
                {showQuantity && (
                  <div className="recorder-analysis-tabs" role="group" aria-label={T.quantity}>
                    {(['A', 'V', 'D'] as const)
                      .filter((q) => !(envelopeButtons && q === 'D'))
                      .map((q) => {
                        const active = envelopeButtons ? settings.envelopeQuantity === q : quantity === q;
                        return (
                          <button
                            key={q}
                            type="button"
                            title={quantity_title(q)}
                            aria-pressed={active}
                            className={active ? 'is-active' : undefined}
                            onClick={() =>
                              patch(envelopeButtons ? { envelopeQuantity: q as 'A' | 'V' } : { quantity: q })
                            }
                          >
                            {q}
                          </button>
                        );
                      })}
                  </div>
                )}
              </div>
              {tab === 'spectrum' && (
                <div>
                  <button
                    type="button"
                    className={`recorder-waterfall-toggle${asaMode ? ' is-active' : ''}`}
                    title={T.asaTitle}
                    aria-pressed={asaMode}
                    disabled={asaDisabled}
                    onClick={() => patch(asa_toggle(settings))}
                  >
                    {T.asa}
                  </button>
                  {asaMode && (
                    <select
                      className="recorder-asa-spectrum-select"
                      aria-label={T.asaSpectrumMode}
                      title={T.asaSpectrumModeTitle}
                      value={asaSpectrumMode}
                      onChange={(ev) => patch({ asaSpectrumMode: ev.target.value as AsaSpectrumMode, autoPlay: false })}
                    >
                      <option value="current">{T.asaSpectrumModes.current}</option>
                      <option value="linear">{T.asaSpectrumModes.linear}</option>
                      <option value="peak">{T.asaSpectrumModes.peak}</option>
                      <option value="combined">{asaOverlayLabels.mode}</option>
                    </select>
                  )}
                  <button
                    type="button"
                    className={`recorder-waterfall-toggle${waterfall ? ' is-active' : ''}`}
                    title={T.waterfallTitle}
                    aria-pressed={waterfall}
                    onClick={() => patch(waterfall_toggle(settings))}
                  >
                    {T.waterfall}
                  </button>
                </div>
              )}
            </div>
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
