// The recorder mode: one AVV-711 vibration recording, opened through its own dialog and probed;
// an overview of the selected channel with the RPM trend, the current block's waveform, a
// transport that walks the block through the recording, and an analysis pane with the block's
// spectrum (2D, 3D waterfall or ASA), the statistics table and their trend. Every read is tagged
// with a generation number: replies of superseded reads are dropped.

import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { backend, failure_text } from '../backend';
import type { Locale } from '../../locales/types';
import type { ResolvedTheme } from '../../types/measurement';
import {
  asa_context, asa_request, block_geometry, file_name_of, group_bg, initial_block_size, overview_windows, position_percent,
  recording_title_name, slider_position, slider_value, step_position,
} from '../../recorder/view_model';
import { decimate_plot_min_max } from '../../recorder/decimation';
import { finite_range } from '../../recorder/view_model';
import { row_at_start } from '../../recorder/statistics';
import { fixed_trimmed } from '../../format/number_format';
import type { Quantity, SpectrumType } from '../../recorder/spectrum';
import type { RpmResult } from '../../recorder/block_level';
import { RECORDING_FILTERS, type WavBlock, type WavProbe } from './records';
import { RecorderChart } from './RecorderChart';
import { block_option, overview_option, RPM_COLOUR, SIGNAL_COLOUR, type OverviewPoint } from './time_charts';
import { InfoDialog, SettingsDialog, type RecorderSettings, type SettingsHandlers } from './RecorderDialogs';
import { useStatisticsJob } from './statistics_job';
import { RecorderStatisticsTable, RecorderStatisticsTrend, StatisticsStatus } from './RecorderStatistics';
import { RecorderSpectrumPane, type AsaSpectrumMode, type HeldAsaSpectra, type ZoomRange } from './RecorderSpectrumPane';
import { RecorderWaterfall3D } from './RecorderWaterfall3D';
import { fetch_asa_spectra, type AsaGroupSelection } from './asa';
import { pointer_drag } from './pointer_drag';
import './recorder.css';

export interface RecorderViewProps {
  filePath: string;
  resolvedTheme: ResolvedTheme;
  asaOverlayLabels: Locale['recorderAsaOverlay'];
  onFileSelected: (path: string) => void;
  onClose: () => void;
}

type Tab = 'spectrum' | 'table' | 'trend';

const QUANTITY_TITLES: Record<Quantity, string> = { A: 'Ускорение (m/s²)', V: 'Скорост (mm/s)', D: 'Преместване (µm)' };

function FolderIcon(): ReactNode {
  return (
    <svg width="22" height="22" viewBox="0 0 20 20" aria-hidden="true">
      <path d="M2 5.5h5l1.6 1.8H18v8.7H2z" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinejoin="round" />
      <path d="M2 8.5h16" stroke="currentColor" strokeWidth="1.2" />
    </svg>
  );
}

function Splitter(props: { vertical: boolean; active: boolean; onPointerDown: (e: ReactPointerEvent<HTMLDivElement>) => void }): ReactNode {
  const kind = props.vertical ? 'vertical' : 'horizontal';
  return (
    <div
      className={`recorder-splitter recorder-splitter-${kind}${props.active ? ' is-active' : ''}`}
      role="separator"
      aria-orientation={kind}
      aria-label={props.vertical ? 'Промяна на ширините' : 'Промяна на височините'}
      onPointerDown={props.onPointerDown}
    />
  );
}

export function RecorderView(props: RecorderViewProps): ReactNode {
  const { filePath, resolvedTheme: theme, asaOverlayLabels } = props;
  const invoke = backend().invoke;

  // ---- settings (in memory only) ----
  const [channel, setChannel] = useState(0);
  const [blockSize, setBlockSize] = useState(4096);
  const [overlap, setOverlap] = useState(50);
  const [quantity, setQuantity] = useState<Quantity>('A');
  const [spectrumType, setSpectrumType] = useState<SpectrumType>('rms');
  const [envelopeQuantity, setEnvelopeQuantity] = useState<'A' | 'V'>('A');
  const [envelopeHpf, setEnvelopeHpf] = useState(500);
  const [envelopeLpf, setEnvelopeLpf] = useState(1000);
  const [envelopeFmax, setEnvelopeFmax] = useState(200);
  const [integrationFloor, setIntegrationFloor] = useState(0);
  const [autoPlayInterval, setAutoPlayInterval] = useState(200);
  const [spectrumOn, setSpectrumOn] = useState(true);
  const [tab, setTab] = useState<Tab>('spectrum');
  const [waterfall, setWaterfall] = useState(false);
  const [asaMode, setAsaMode] = useState(false);
  const [asaSpectrumMode, setAsaSpectrumMode] = useState<AsaSpectrumMode>('current');
  const [position, setPosition] = useState(0);
  const [autoPlay, setAutoPlay] = useState(false);
  const [upperHeight, setUpperHeight] = useState(190);
  const [leftShare, setLeftShare] = useState(0.65);

  // ---- loaded data ----
  const [probeState, setProbeState] = useState<{ path: string; probe: WavProbe } | null>(null);
  const [probeLoading, setProbeLoading] = useState(false);
  const [blockState, setBlockState] = useState<{ path: string; block: WavBlock } | null>(null);
  const [blockReading, setBlockReading] = useState(false);
  const [overview, setOverview] = useState<{ points: OverviewPoint[]; complete: boolean } | null>(null);
  const [rpm, setRpm] = useState<RpmResult | null>(null);
  const [rpmLoading, setRpmLoading] = useState(false);
  const [rpmError, setRpmError] = useState('');
  const [viewMessage, setViewMessage] = useState('');
  const [dialog, setDialog] = useState<'info' | 'settings' | null>(null);
  const gen = useRef({ probe: 0, block: 0, overview: 0, rpm: 0, spectra: 0 });

  // ---- ASA state kept for the spectrum pane ----
  const [heldSpectra, setHeldSpectra] = useState<HeldAsaSpectra | null>(null);
  const [spectraLoading, setSpectraLoading] = useState(false);
  const [spectraError, setSpectraError] = useState('');
  const [pickedGroup, setPickedGroup] = useState<{ context: string; selection: AsaGroupSelection } | null>(null);

  // ---- derived values ----
  const probe = probeState && probeState.path === filePath ? probeState.probe : null;
  const metadata = probe && probe.classification === 'avv711_vibration' ? probe.vibration : null;
  const fs = metadata?.sampleRateHz ?? 1;
  const totalFrames = probe?.sampleFrames ?? 0;
  const geometry = block_geometry(blockSize, totalFrames, overlap, position);
  const { blockFrames: B, lastStart: L, step, start: s, end: e } = geometry;
  const averagedView = asaMode && tab === 'spectrum' && asaSpectrumMode !== 'current';

  const asaRequest = useMemo(
    () =>
      metadata
        ? asa_request(filePath, { blockFrames: B, step }, quantity, { sampleRateHz: fs, highPassHz: metadata.highPassHz, lowPassHz: metadata.lowPassHz }, integrationFloor)
        : null,
    [metadata, filePath, B, step, quantity, fs, integrationFloor],
  );
  const asaContext = asaRequest ? asa_context(asaRequest) : '';

  const block = blockState && blockState.path === filePath && blockState.block.startFrame === s && blockState.block.frameCount === B ? blockState.block : null;
  const blockChannel = block?.channels.find((c) => c.channelIndex === channel) ?? null;

  const stats = useStatisticsJob({ filePath, enabled: metadata !== null && totalFrames > 0, blockFrames: B, stepFrames: step, integrationFloor });
  const statRow = stats.data ? row_at_start(stats.data.rows, s) : null;

  const stopAutoPlay = useCallback(() => setAutoPlay(false), []);

  // ---- probe: a new path starts everything afresh ----
  useEffect(() => {
    const g = gen.current;
    g.probe++;
    g.block++;
    g.overview++;
    g.rpm++;
    const mine = g.probe;
    setProbeState(null);
    setBlockState(null);
    setOverview(null);
    setRpm(null);
    setRpmError('');
    setViewMessage('');
    setAutoPlay(false);
    setPosition(0);
    setChannel(0);
    setProbeLoading(true);
    if (!filePath) {
      setProbeLoading(false);
      return;
    }
    invoke('recorder_probe_wav', { filePath }).then(
      (reply) => {
        if (mine !== gen.current.probe) return;
        if (reply.classification !== 'avv711_vibration' || !reply.vibration) {
          setViewMessage('Този WAV не е потвърден AVV-711 вибрационен запис. Не се интерпретира като измерване.');
        } else if (reply.sampleFrames === 0) {
          setViewMessage('Във файла няма времеви отсчети.');
        }
        setProbeState({ path: filePath, probe: reply });
        setBlockSize(initial_block_size(reply.sampleFrames));
        setProbeLoading(false);
      },
      (error) => {
        if (mine !== gen.current.probe) return;
        setViewMessage(failure_text(error));
        setProbeLoading(false);
      },
    );
  }, [filePath, invoke]);

  // ---- overview of the selected channel ----
  useEffect(() => {
    const mine = ++gen.current.overview;
    setOverview(null);
    if (!metadata || totalFrames <= 0) return;
    const { windows, complete } = overview_windows(totalFrames);
    (async () => {
      const points: OverviewPoint[] = [];
      for (let i = 0; i < windows.length; i++) {
        if (mine !== gen.current.overview) return;
        const w = windows[i];
        let reply: WavBlock;
        try {
          reply = await invoke('recorder_read_wav_block', {
            filePath, startFrame: w.start, frameCount: w.count, selectedChannels: [channel], includeTacho: false,
          });
        } catch (error) {
          if (mine === gen.current.overview) setViewMessage(`Overview: ${failure_text(error)}`);
          return;
        }
        if (mine !== gen.current.overview) return;
        if (i > 0) points.push(null);
        points.push(...decimate_plot_min_max(reply.channels[0]?.samples ?? [], w.start, fs, w.maxPoints));
      }
      setOverview({ points, complete });
    })();
  }, [filePath, metadata, channel, fs, totalFrames, invoke]);

  // ---- current block ----
  useEffect(() => {
    const mine = ++gen.current.block;
    if (!metadata) {
      setBlockReading(false);
      return;
    }
    setBlockReading(true);
    invoke('recorder_read_wav_block', { filePath, startFrame: s, frameCount: B, selectedChannels: [channel], includeTacho: false }).then(
      (reply) => {
        if (mine !== gen.current.block) return;
        setBlockState({ path: filePath, block: reply });
        setViewMessage('');
        setBlockReading(false);
      },
      (error) => {
        if (mine !== gen.current.block) return;
        setViewMessage(failure_text(error));
        setBlockState(null);
        setAutoPlay(false);
        setBlockReading(false);
      },
    );
  }, [filePath, metadata, channel, s, B, invoke]);

  // ---- RPM trend of the tachometer channel ----
  useEffect(() => {
    const mine = ++gen.current.rpm;
    setRpm(null);
    setRpmError('');
    setRpmLoading(false);
    if (!metadata?.hasTacho || totalFrames <= 0) return;
    setRpmLoading(true);
    invoke('recorder_read_rpm', { filePath, pulsesPerRevolution: 1 }).then(
      (reply) => {
        if (mine !== gen.current.rpm) return;
        setRpm(reply);
        setRpmLoading(false);
      },
      (error) => {
        if (mine !== gen.current.rpm) return;
        setRpmError(failure_text(error));
        setRpmLoading(false);
      },
    );
  }, [filePath, metadata, totalFrames, invoke]);

  // ---- auto play: each move waits for its block ----
  useEffect(() => {
    if (!autoPlay || !spectrumOn || !metadata || averagedView || blockReading || !blockChannel) return;
    const timer = setTimeout(() => {
      if (s >= L) setAutoPlay(false);
      else setPosition(Math.min(L, s + step));
    }, autoPlayInterval);
    return () => clearTimeout(timer);
  }, [autoPlay, spectrumOn, metadata, averagedView, blockReading, blockChannel, s, L, step, autoPlayInterval]);
  useEffect(() => {
    if (averagedView) setAutoPlay(false);
  }, [averagedView]);

  // ---- averaged ASA spectra, fetched once per context while the averaged view is on ----
  const heldRef = useRef(heldSpectra);
  heldRef.current = heldSpectra;
  useEffect(() => {
    const mine = ++gen.current.spectra;
    setSpectraLoading(false);
    if (!averagedView || !metadata || !filePath || !asaRequest) return;
    if (heldRef.current?.context === asaContext) return;
    setSpectraLoading(true);
    setSpectraError('');
    fetch_asa_spectra(asaRequest).then(
      (spectra) => {
        if (mine !== gen.current.spectra) return;
        setHeldSpectra({ context: asaContext, spectra });
        setSpectraLoading(false);
      },
      (error) => {
        if (mine !== gen.current.spectra) return;
        setSpectraError(failure_text(error));
        setSpectraLoading(false);
      },
    );
  }, [averagedView, metadata, filePath, asaRequest, asaContext]);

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
        setAutoPlay(false);
        props.onFileSelected(path);
      }
    } catch (error) {
      setViewMessage(`Отваряне на WAV: ${failure_text(error)}`);
    }
  };
  const stepBy = (direction: 1 | -1) => {
    stopAutoPlay();
    if (averagedView) return;
    setPosition(step_position(s, step, direction, L));
  };
  const togglePlay = () => {
    if (s >= L) setPosition(0);
    setAutoPlay((on) => !on);
  };
  const chooseTab = (next: Tab) => {
    if (next !== 'spectrum') stopAutoPlay();
    setTab(next);
  };
  const chooseSpectrumType = (t: SpectrumType) => {
    setSpectrumType(t);
    if (t !== 'rms') setAsaMode(false);
  };
  const toggleAsa = () => {
    stopAutoPlay();
    setWaterfall(false);
    setSpectrumType('rms');
    setAsaMode((on) => !on);
    setAsaSpectrumMode('current');
  };
  const toggleWaterfall = () => {
    stopAutoPlay();
    setAsaMode(false);
    setWaterfall((on) => !on);
  };
  const settingsHandlers: SettingsHandlers = {
    blockSize: (size) => {
      stopAutoPlay();
      setPosition(0);
      setBlockSize(size);
    },
    overlap: (o) => {
      stopAutoPlay();
      setOverlap(o);
    },
    quantity: setQuantity,
    spectrumType: chooseSpectrumType,
    set: (change) => {
      if (change.envelopeQuantity !== undefined) setEnvelopeQuantity(change.envelopeQuantity);
      if (change.envelopeHpf !== undefined) setEnvelopeHpf(change.envelopeHpf);
      if (change.envelopeLpf !== undefined) setEnvelopeLpf(change.envelopeLpf);
      if (change.envelopeFmax !== undefined) setEnvelopeFmax(change.envelopeFmax);
      if (change.integrationFloor !== undefined) setIntegrationFloor(change.integrationFloor);
      if (change.autoPlayInterval !== undefined) setAutoPlayInterval(change.autoPlayInterval);
    },
  };
  const settings: RecorderSettings = {
    blockSize, overlap, quantity, spectrumType, envelopeQuantity, envelopeHpf, envelopeLpf, envelopeFmax, integrationFloor, autoPlayInterval,
  };

  // ---- layout: splitters ----
  const mainRef = useRef<HTMLDivElement>(null);
  const upperRef = useRef<HTMLDivElement>(null);
  const [dragging, setDragging] = useState<'h' | 'v' | null>(null);
  const startHeightDrag = (ev: ReactPointerEvent<HTMLDivElement>) => {
    const mainHeight = mainRef.current?.clientHeight ?? 0;
    const h0 = Math.min(upperHeight, mainHeight - 120);
    setDragging('h');
    pointer_drag(ev, (_dx, dy) => setUpperHeight(Math.max(100, Math.min(Math.max(100, mainHeight - 160), h0 + dy))), () => setDragging(null));
  };
  const startWidthDrag = (ev: ReactPointerEvent<HTMLDivElement>) => {
    const width = upperRef.current?.clientWidth ?? 1;
    const share0 = leftShare;
    setDragging('v');
    pointer_drag(ev, (dx) => setLeftShare(Math.max(0.2, Math.min(0.8, share0 + dx / Math.max(1, width)))), () => setDragging(null));
  };

  // ---- the two time charts ----
  const overviewChart = useMemo(
    () =>
      overview && metadata
        ? overview_option({ points: overview.points, duration: totalFrames / fs, blockStart: s / fs, blockEnd: e / fs, hasTacho: metadata.hasTacho, rpm })
        : null,
    [overview, metadata, totalFrames, fs, s, e, rpm],
  );
  const blockPoints = useMemo(() => (blockChannel ? decimate_plot_min_max(blockChannel.samples, s, fs) : null), [blockChannel, s, fs]);
  const blockChart = useMemo(() => (blockPoints ? block_option(blockPoints, s / fs, e / fs) : null), [blockPoints, s, e, fs]);

  const overviewRange = useMemo(() => (overview ? finite_range(overview.points.map((p) => (p ? p[1] : null))) : null), [overview]);
  const rpmRange = useMemo(() => (rpm ? finite_range(rpm.points.map((p) => p.rpm)) : null), [rpm]);
  let rpmNote = '';
  if (metadata?.hasTacho) {
    if (rpmLoading) rpmNote = '…';
    else if (rpmError) rpmNote = '— (грешка)';
    else if (rpm && rpmRange) rpmNote = `${rpm.plotDecimated ? '≈ ' : ''}${Math.round(rpmRange.min)} – ${Math.round(rpmRange.max)}`;
    else rpmNote = '—';
  }

  const transportDisabled = !metadata || averagedView;
  const channelCount = metadata?.dataChannels ?? 0;
  const envelopeButtons = tab === 'spectrum' && spectrumType === 'envelope';
  const showQuantity = tab !== 'spectrum' || spectrumOn;
  const asaDisabled = !metadata || totalFrames < 4 || !spectrumOn;

  let analysisBody: ReactNode;
  const statsView = { data: stats.data, error: stats.error, cancelled: stats.cancelled, onRetry: stats.retry };
  const noRecording = <div className="recorder-pane-message">Няма зареден вибрационен запис</div>;
  if (tab === 'spectrum' && waterfall) {
    analysisBody =
      metadata && spectrumOn ? (
        <RecorderWaterfall3D
          filePath={filePath}
          resolvedTheme={theme}
          channel={channel}
          blockFrames={B}
          stepFrames={step}
          totalFrames={totalFrames}
          sampleRate={fs}
          highPass={metadata.highPassHz || 0}
          lowPass={metadata.lowPassHz || 0}
          integrationFloor={integrationFloor}
          quantity={quantity}
          spectrumType={spectrumType}
          envelopeQuantity={envelopeQuantity}
          envelopeLow={envelopeHpf}
          envelopeHigh={envelopeLpf}
          envelopeFmax={envelopeFmax}
        />
      ) : (
        <div className="recorder-pane-message">Няма активен спектър за 3D Waterfall</div>
      );
  } else if (tab === 'table') {
    analysisBody =
      metadata && totalFrames > 0 ? (
        <RecorderStatisticsTable
          key={`${filePath}|${B}|${step}`}
          sourceFileName={file_name_of(filePath)}
          {...statsView}
          quantity={quantity}
          selectedStart={s}
          onSelect={(frame) => {
            stopAutoPlay();
            setPosition(frame);
          }}
        />
      ) : (
        noRecording
      );
  } else if (tab === 'trend') {
    analysisBody =
      metadata && totalFrames > 0 ? (
        <RecorderStatisticsTrend
          {...statsView}
          quantity={quantity}
          channel={channel}
          duration={totalFrames / fs}
          startSeconds={s / fs}
          endSeconds={e / fs}
          theme={theme}
        />
      ) : (
        noRecording
      );
  } else {
    analysisBody = (
      <RecorderSpectrumPane
        metadata={metadata}
        sampleRate={fs}
        blockChannel={blockChannel}
        blockCurrent={block !== null}
        settings={{ channel, quantity, spectrumType, envelopeQuantity, envelopeHpf, envelopeLpf, envelopeFmax, integrationFloor, spectrumOn, asaMode, asaSpectrumMode }}
        statRow={statRow}
        rpm={rpm}
        rpmLoading={rpmLoading}
        rpmError={rpmError}
        blockStart={s}
        blockEnd={e}
        asaRequest={asaRequest}
        asaContext={asaContext}
        labels={asaOverlayLabels}
        theme={theme}
        heldSpectra={heldSpectra}
        spectraLoading={spectraLoading}
        spectraError={spectraError}
        pickedGroup={pickedGroup}
        onPickGroup={onPickGroup}
        zoom={zoom}
      />
    );
  }

  const mainStyle = { '--recorder-top-height': `${upperHeight}px` } as CSSProperties;
  const upperStyle = { '--recorder-left-percent': `${leftShare * 100}%` } as CSSProperties;

  return (
    <div className="recorder-view" data-testid="recorder-view">
      <div className="recorder-toolbar">
        <button type="button" className="recorder-open-button" title="Отвори WAV запис" aria-label="Отвори WAV запис" onClick={() => void openRecording()}>
          <FolderIcon />
        </button>
        <button type="button" title="Информация" aria-label="Информация" onClick={() => setDialog('info')}>
          ⓘ
        </button>
        <select
          aria-label="Канал"
          value={metadata ? channel : 0}
          disabled={!metadata}
          onChange={(ev) => {
            stopAutoPlay();
            setChannel(Number(ev.target.value));
          }}
        >
          {metadata ? (
            Array.from({ length: channelCount }, (_, i) => (
              <option key={i} value={i}>
                Channel {i + 1}
              </option>
            ))
          ) : (
            <option value={0}>Channel 1</option>
          )}
        </select>
        <button type="button" title="Настройки" aria-label="Настройки" onClick={() => setDialog('settings')}>
          ⚙
        </button>
        <button
          type="button"
          title="Spectrum on/off"
          aria-pressed={spectrumOn}
          className={spectrumOn ? 'is-active' : undefined}
          onClick={() => {
            stopAutoPlay();
            setSpectrumOn((on) => !on);
          }}
        >
          S
        </button>
        {spectrumOn && (
          <div className="recorder-transport">
            <button type="button" aria-label={autoPlay ? 'Pause' : 'Auto Play'} title={autoPlay ? 'Pause' : 'Auto Play'} disabled={transportDisabled} onClick={togglePlay}>
              {autoPlay ? 'Ⅱ' : '▶'}
            </button>
            <button type="button" title="Стъпка надясно" aria-label="Стъпка надясно" disabled={transportDisabled} onClick={() => stepBy(1)}>
              ▶|
            </button>
            <label className="recorder-slider">
              <span>{position_percent(s, L)}%</span>
              <input
                type="range"
                min={0}
                max={1000}
                value={slider_value(s, L)}
                aria-label="Позиция в записа"
                disabled={transportDisabled}
                onChange={(ev) => {
                  stopAutoPlay();
                  setPosition(slider_position(Number(ev.target.value), L));
                }}
              />
            </label>
            <button type="button" title="Стъпка наляво" aria-label="Стъпка наляво" disabled={transportDisabled} onClick={() => stepBy(-1)}>
              |◀
            </button>
          </div>
        )}
      </div>

      <div className="recorder-main" ref={mainRef} style={mainStyle}>
        <div className="recorder-upper" ref={upperRef} style={upperStyle}>
          <section className="recorder-pane recorder-overview-pane">
            <div className="recorder-pane-title" data-testid="recorder-overview-title">
              Запис: {recording_title_name(filePath)}
              {overviewRange && (
                <small style={{ color: SIGNAL_COLOUR }}>
                  {overview && !overview.complete ? '≈ ' : ''}мин: {fixed_trimmed(overviewRange.min, 2)} max: {fixed_trimmed(overviewRange.max, 2)}
                </small>
              )}
              {metadata?.hasTacho && <small style={{ color: RPM_COLOUR }}>| RPM {rpmNote}</small>}
              {overview && !overview.complete && <small>Извадков обзор — непълен</small>}
            </div>
            {metadata ? (
              <div className="recorder-overview-charts">
                {overviewChart && <RecorderChart option={overviewChart} theme={theme} testId="recorder-overview-chart" />}
              </div>
            ) : (
              <div className="recorder-pane-message">{probeLoading ? 'Четене на метаданни…' : 'Няма зареден вибрационен WAV'}</div>
            )}
          </section>
          <Splitter vertical active={dragging === 'v'} onPointerDown={startWidthDrag} />
          <section className="recorder-pane recorder-block-pane">
            <div className="recorder-pane-title" data-testid="recorder-block-title">
              Текущ времеви блок
              <small>
                {(s / fs).toFixed(3)}–{(e / fs).toFixed(3)} s
              </small>
            </div>
            {blockChart ? (
              <RecorderChart option={blockChart} theme={theme} testId="recorder-block-chart" />
            ) : (
              <div className="recorder-pane-message">{probeLoading ? 'Зареждане…' : 'Няма текущ блок'}</div>
            )}
          </section>
        </div>
        <Splitter vertical={false} active={dragging === 'h'} onPointerDown={startHeightDrag} />
        <section className="recorder-pane recorder-analysis-pane">
          <div className="recorder-pane-title recorder-panel-heading">
            <div>
              <div className="recorder-analysis-tabs" role="group" aria-label="Вид анализ">
                {(['spectrum', 'table', 'trend'] as const).map((t) => (
                  <button key={t} type="button" aria-pressed={tab === t} className={tab === t ? 'is-active' : undefined} onClick={() => chooseTab(t)}>
                    {t === 'spectrum' ? 'Spectrum' : t === 'table' ? 'Table' : 'Trend'}
                  </button>
                ))}
              </div>
              {tab === 'spectrum' && (
                <select aria-label="Вид спектър" title="Вид спектър" value={spectrumType} onChange={(ev) => chooseSpectrumType(ev.target.value as SpectrumType)}>
                  <option value="rms">RMS</option>
                  <option value="auto_power">Auto Power</option>
                  <option value="envelope">Envelope</option>
                </select>
              )}
              {showQuantity && (
                <div className="recorder-analysis-tabs" role="group" aria-label="Физична величина">
                  {(['A', 'V', 'D'] as const)
                    .filter((q) => !(envelopeButtons && q === 'D'))
                    .map((q) => {
                      const active = envelopeButtons ? envelopeQuantity === q : quantity === q;
                      return (
                        <button
                          key={q}
                          type="button"
                          title={QUANTITY_TITLES[q]}
                          aria-pressed={active}
                          className={active ? 'is-active' : undefined}
                          onClick={() => (envelopeButtons ? setEnvelopeQuantity(q as 'A' | 'V') : setQuantity(q))}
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
                  title="ASA Results — анализ на целия WAV запис"
                  aria-pressed={asaMode}
                  disabled={asaDisabled}
                  onClick={toggleAsa}
                >
                  ASA
                </button>
                {asaMode && (
                  <select
                    className="recorder-asa-spectrum-select"
                    aria-label="ASA спектрален режим"
                    title="Спектър в режим ASA"
                    value={asaSpectrumMode}
                    onChange={(ev) => {
                      stopAutoPlay();
                      setAsaSpectrumMode(ev.target.value as AsaSpectrumMode);
                    }}
                  >
                    <option value="current">RMS — текущ блок</option>
                    <option value="linear">Linear Average</option>
                    <option value="peak">Peak Hold</option>
                    <option value="combined">{asaOverlayLabels.mode}</option>
                  </select>
                )}
                <button
                  type="button"
                  className={`recorder-waterfall-toggle${waterfall ? ' is-active' : ''}`}
                  title="Превключване между 2D Spectrum и 3D Waterfall"
                  aria-pressed={waterfall}
                  onClick={toggleWaterfall}
                >
                  3D Waterfall
                </button>
              </div>
            )}
          </div>
          {analysisBody}
        </section>
      </div>

      <div className="recorder-statusbar" data-testid="recorder-statusbar">
        <span>Recorder</span>
        <span>Fs: {metadata ? fs.toFixed(2) : '—'} Hz</span>
        <span>Frames: {probe ? group_bg(probe.sampleFrames) : '—'}</span>
        <span>Block: {B}</span>
        <span>Overlap: {overlap}%</span>
        <span>Step: {step}</span>
        {blockReading && <span>Четене…</span>}
        <StatisticsStatus job={stats} />
        {rpmError && <span className="recorder-error">RPM: {rpmError}</span>}
        {viewMessage && (
          <span className="recorder-error" title={viewMessage} data-testid="recorder-view-message">
            {viewMessage}
          </span>
        )}
      </div>

      {dialog === 'info' && <InfoDialog filePath={filePath} probe={probe} rpm={rpm} rpmError={rpmError} onClose={() => setDialog(null)} />}
      {dialog === 'settings' && (
        <SettingsDialog settings={settings} totalFrames={totalFrames} blockFrames={B} sampleRate={fs} on={settingsHandlers} onClose={() => setDialog(null)} />
      )}
    </div>
  );
}
