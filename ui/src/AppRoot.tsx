// The root of the interface page: header bar, the three modes, opening files (header, recent
// files, drag and drop, the startup file), the open measurement and the view settings that all
// its charts share, the running-speed (1X) row and the file-information panel.

import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { Locale } from './locales/types';
import type {
  AmplitudeType, ChartGroupKey, CursorMode, FftCsvSpectrum, LanguageCode, Measurement, RotationStatus, RucdMeasurement,
  SpectrumXAxisUnit, ThemeMode,
} from './types/measurement';
import {
  KEYS, add_recent_file, load_channel_colors, load_chart_display_modes, load_display_amplitude_type, load_language,
  load_log_amplitude, load_recent_files, load_theme_mode, page_storage, store_recent_files, write_text,
  type ChartDisplayModes, type RecentFileEntry,
} from './settings/storage';
import { resolve_theme } from './settings/theme';
import { LANGUAGE_CODES, load_locale } from './settings/languages';
import { backend, failure_text } from './views/backend';
import { show_failure } from './views/failure';
import { csv_measurement, measurement_time_text, open_route } from './views/open_routing';
import { harmonic_count, one_x_hz, orders_reference_hz } from './views/rotation';
import { all_visible_ids, chart_groups, visible_ids_for } from './views/chart_groups';
import { RecentFilesMenu, LanguageMenu, ThemeMenu } from './views/HeaderMenus';
import { FileInfoPanel } from './views/FileInfoPanel';
import { ComparisonPlaceholder, RecorderPlaceholder } from './views/Placeholders';
import { RucdView } from './views/rucd/RucdView';
import { MeasurementChartView } from './charts/MeasurementChartView';
import type { ECharts } from './charts/echarts_setup';
import { chart_image_data_url } from './charts/chart_image';
import { FrequencyAnalysisPanel } from './views/frequency/FrequencyAnalysisPanel';
import { PeakAnalysisSettingsDialog } from './views/frequency/PeakAnalysisSettingsDialog';
import { load_frequency_analysis_settings, save_frequency_analysis_settings } from './views/frequency/analysis_settings';
import { visible_peaks } from './views/frequency/peak_display';
import { panel_texts } from './views/frequency/panel_texts';
import {
  ALL_PEAK_CLASSES, type FrequencyAnalysisResults, type FrequencyAnalysisSettings, type PeakClassVisibility,
} from './views/frequency/analysis_types';
import { fixed } from './format/number_format';

type Mode = 'normal' | 'compare' | 'recorder';
type GroupMap<T> = Record<'time' | 'spectrum' | 'auxiliary', T>;

const DATA_EXTENSIONS = ['fft', 'csv', 'txt', 'wav', 'rec', 'atfx'];

const storage = page_storage();


function useSystemDark(): boolean {
  const query = useMemo(() => (typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-color-scheme: dark)') : null), []);
  const [dark, setDark] = useState(() => query?.matches ?? false);
  useEffect(() => {
    if (!query) return;
    const listener = (e: MediaQueryListEvent) => setDark(e.matches);
    query.addEventListener('change', listener);
    return () => query.removeEventListener('change', listener);
  }, [query]);
  return dark;
}

export function AppRoot(): ReactNode {
  // ---- settings, loaded once ----
  const [language, setLanguage] = useState<LanguageCode>(() => load_language(storage, LANGUAGE_CODES));
  const [locale, setLocale] = useState<Locale | null>(null);
  const [themeMode, setThemeMode] = useState<ThemeMode>(() => load_theme_mode(storage));
  const systemDark = useSystemDark();
  const resolvedTheme = resolve_theme(themeMode, systemDark);
  const [displayAmplitudeType, setDisplayAmplitudeType] = useState<AmplitudeType>(() => load_display_amplitude_type(storage));
  const [logAmplitude, setLogAmplitude] = useState(() => load_log_amplitude(storage));
  const [displayModes, setDisplayModes] = useState<ChartDisplayModes>(() => load_chart_display_modes(storage));
  const [channelColors, setChannelColors] = useState<Record<string, string>>(() => load_channel_colors(storage));
  const [recentFiles, setRecentFiles] = useState<RecentFileEntry[]>(() => load_recent_files(storage));

  // ---- page state ----
  const [appVersion, setAppVersion] = useState('');
  const [mode, setMode] = useState<Mode>('normal');
  const [measurement, setMeasurement] = useState<Measurement | null>(null);
  const [rucd, setRucd] = useState<RucdMeasurement | null>(null);
  const [filePath, setFilePath] = useState('');
  const [recorderPath, setRecorderPath] = useState('');
  const [oneXEntry, setOneXEntry] = useState('');
  const [rotationStatus, setRotationStatus] = useState<RotationStatus>('entered');
  const [harmonics, setHarmonics] = useState(10);
  const [rotationControls, setRotationControls] = useState(false);
  const [xUnit, setXUnit] = useState<SpectrumXAxisUnit>('Hz');
  const [fileInfoOpen, setFileInfoOpen] = useState(false);
  const [cursorModes, setCursorModes] = useState<Record<ChartGroupKey, CursorMode>>({
    time: 'peak', spectrum: 'peak', auxiliary: 'peak', analysis: 'peak',
  });
  const [cursorSync, setCursorSync] = useState<GroupMap<boolean>>({ time: false, spectrum: false, auxiliary: false });
  const [visibleIds, setVisibleIds] = useState<GroupMap<string[]>>({ time: [], spectrum: [], auxiliary: [] });
  const [dragOver, setDragOver] = useState(false);
  const [analysisOpen, setAnalysisOpen] = useState(false);
  const [analysisChannelId, setAnalysisChannelId] = useState('');
  const [analysisResults, setAnalysisResults] = useState<FrequencyAnalysisResults>({});
  const [analysisSettings, setAnalysisSettings] = useState<FrequencyAnalysisSettings>(() => load_frequency_analysis_settings(storage));
  const [settingsDialogOpen, setSettingsDialogOpen] = useState(false);
  const [showIdentifiedPeaks, setShowIdentifiedPeaks] = useState(true);
  const [peakVisibility, setPeakVisibility] = useState<PeakClassVisibility>(ALL_PEAK_CLASSES);
  const liveCharts = useRef(new Map<string, ECharts>());

  // ---- persistence: written at start and on every change ----
  useEffect(() => write_text(storage, KEYS.displayAmplitudeType, displayAmplitudeType), [displayAmplitudeType]);
  useEffect(() => write_text(storage, KEYS.logAmplitudeEnabled, logAmplitude ? 'true' : 'false'), [logAmplitude]);
  useEffect(() => write_text(storage, KEYS.chartDisplayModes, JSON.stringify(displayModes)), [displayModes]);
  useEffect(() => write_text(storage, KEYS.channelColors, JSON.stringify(channelColors)), [channelColors]);
  useEffect(() => {
    document.documentElement.setAttribute('data-theme', resolvedTheme);
    write_text(storage, KEYS.themeMode, themeMode);
  }, [themeMode, resolvedTheme]);

  // ---- language: the previous table stays until the new one has arrived ----
  const languageRef = useRef(language);
  languageRef.current = language;
  useEffect(() => {
    document.documentElement.setAttribute('lang', language);
    write_text(storage, KEYS.language, language);
    let current = true;
    load_locale(language).then(
      (table) => {
        if (current) setLocale(table);
      },
      (error) => {
        console.error('Failed to load interface language:', error);
        if (current && language !== 'bg') setLanguage('bg');
      },
    );
    return () => {
      current = false;
    };
  }, [language]);

  useEffect(() => {
    backend()
      .appVersion()
      .then(setAppVersion, (error) => console.error('Could not read application version:', error));
  }, []);

  // ---- opening files ----
  const localeRef = useRef(locale);
  localeRef.current = locale;
  const openGeneration = useRef(0);

  const addRecent = useCallback((path: string) => {
    setRecentFiles((files) => {
      const next = add_recent_file(files, path, Date.now());
      store_recent_files(storage, next);
      return next;
    });
  }, []);

  const openMeasurementFile = useCallback(
    async (path: string) => {
      const t = localeRef.current;
      if (!t) return;
      setFileInfoOpen(false);
      // Only the newest open applies, its result or its error.
      const generation = ++openGeneration.current;
      const stale = () => generation !== openGeneration.current;
      const api = backend();
      const route = open_route(path);
      try {
        if (route.kind === 'rucd' || route.kind === 'rucd-or-csv') {
          let rucdReply: RucdMeasurement | null = null;
          try {
            rucdReply = await api.invoke<RucdMeasurement>('read_rucd', { filePath: path });
          } catch (error) {
            if (route.kind === 'rucd') throw error;
          }
          if (stale()) return;
          if (rucdReply) {
            liveCharts.current.clear();
            setFilePath(path);
            setMeasurement(null);
            setVisibleIds(all_visible_ids([]));
            setRucd(rucdReply);
            setRotationControls(false);
            setAnalysisResults({});
            setAnalysisChannelId('');
            setAnalysisOpen(false);
            addRecent(path);
            setMode('normal');
            return;
          }
        }
        let opened: Measurement;
        if (route.kind === 'unsupported') {
          throw new Error(`${t.errors.unsupportedFormat}: .${route.extension}`);
        } else if (route.kind === 'rucd-or-csv' || (route.kind === 'measurement' && route.command === 'read_fft_csv')) {
          opened = csv_measurement(path, await api.invoke<FftCsvSpectrum>('read_fft_csv', { filePath: path }));
        } else if (route.kind === 'measurement') {
          opened = await api.invoke<Measurement>(route.command, { filePath: path });
        } else {
          return;
        }
        if (stale()) return;
        liveCharts.current.clear();
        setFilePath(path);
        setRucd(null);
        setMeasurement(opened);
        setVisibleIds(all_visible_ids(opened.channels));
        addRecent(path);
        setMode('normal');
        setOneXEntry('');
        setRotationStatus('entered');
        setAnalysisResults({});
        setAnalysisChannelId('');
        setAnalysisOpen(false);
      } catch (error) {
        if (stale()) return;
        const context = (localeRef.current ?? t).errors.openFile;
        console.error(context, error);
        show_failure(context, failure_text(error));
      }
    },
    [addRecent],
  );

  const openFromDialog = useCallback(async () => {
    const t = localeRef.current;
    if (!t) return;
    try {
      const chosen = await backend().openDialog({ multiple: false, filters: [{ name: t.dialogs.dataFiles, extensions: DATA_EXTENSIONS }] });
      if (typeof chosen !== 'string') return;
      await openMeasurementFile(chosen);
    } catch (error) {
      console.error(t.errors.openFile, error);
      show_failure(t.errors.openFile, failure_text(error));
    }
  }, [openMeasurementFile]);

  // Once the first table has loaded: the drop listener and the startup file, each once.
  const localeLoaded = locale !== null;
  useEffect(() => {
    if (!localeLoaded) return;
    let unlisten: (() => void) | null = null;
    let torn = false;
    backend()
      .onDragDrop((event) => {
        if (event.type === 'enter' || event.type === 'over') setDragOver(true);
        else if (event.type === 'leave') setDragOver(false);
        else if (event.type === 'drop') {
          setDragOver(false);
          const first = event.paths?.[0];
          if (first) void openMeasurementFile(first);
        }
      })
      .then(
        (stop) => {
          if (torn) stop();
          else unlisten = stop;
        },
        (error) => console.error('Could not listen to drag and drop:', error),
      );
    return () => {
      torn = true;
      unlisten?.();
    };
  }, [localeLoaded, openMeasurementFile]);

  const startupAsked = useRef(false);
  useEffect(() => {
    if (!localeLoaded || startupAsked.current) return;
    startupAsked.current = true;
    backend()
      .invoke<string | null>('get_startup_file_path')
      .then(
        (path) => {
          if (typeof path === 'string' && path !== '') void openMeasurementFile(path);
        },
        (error) => console.error('Could not read startup file path:', error),
      );
  }, [localeLoaded, openMeasurementFile]);

  // ---- derived values ----
  const channels = useMemo(() => measurement?.channels ?? [], [measurement]);
  const spectra = useMemo(() => channels.filter((c) => c.dataType === 'spectrum'), [channels]);
  const oneXHz = one_x_hz(oneXEntry);
  const ordersReferenceHz = orders_reference_hz(analysisResults[analysisChannelId]?.rotation?.resolvedFrequencyHz, oneXHz);
  const measurementTime = measurement_time_text(measurement?.metadata);
  // The peaks of each analysed channel that the class filter lets through to its chart.
  const identifiedPeaks = useMemo(
    () => Object.fromEntries(Object.entries(analysisResults).map(([id, r]) => [id, visible_peaks(r.significantPeaks, peakVisibility)])),
    [analysisResults, peakVisibility],
  );

  useEffect(() => {
    if (!spectra.some((c) => c.id === analysisChannelId)) setAnalysisChannelId(spectra[0]?.id ?? '');
  }, [spectra, analysisChannelId]);

  useEffect(() => {
    if (xUnit === 'Orders' && ordersReferenceHz === null) setXUnit('Hz');
  }, [xUnit, ordersReferenceHz]);

  const onChartInstanceChange = useCallback((id: string, chart: ECharts | null) => {
    if (chart) liveCharts.current.set(id, chart);
    else liveCharts.current.delete(id);
  }, []);
  const onChannelColorChange = useCallback((key: string, colour: string) => {
    setChannelColors((c) => ({ ...c, [key]: colour }));
  }, []);
  const toggleRotationControls = useCallback(() => setRotationControls((v) => !v), []);
  const getSpectrumImageDataUrl = useCallback(
    (channelId: string) => {
      const chart = liveCharts.current.get(channelId);
      if (!chart || chart.isDisposed()) throw new Error(panel_texts(language).chartNotActive);
      return chart_image_data_url(chart, '#ffffff');
    },
    [language],
  );
  const closeSettingsDialog = useCallback(() => setSettingsDialogOpen(false), []);
  const applySettings = useCallback((next: FrequencyAnalysisSettings) => {
    setAnalysisSettings(next);
    save_frequency_analysis_settings(storage, next);
    setSettingsDialogOpen(false);
  }, []);

  if (!locale) {
    return (
      <div className="splash">
        <b>Korvane</b>
      </div>
    );
  }
  const t = locale;
  const groups = measurement ? chart_groups(channels, analysisOpen, analysisChannelId) : [];
  const showOneXRow = mode === 'normal' && spectra.length > 0 && rotationControls;
  const showAnalysisPanel = mode === 'normal' && analysisOpen && spectra.length > 0;

  let workspace: ReactNode;
  if (mode === 'recorder') {
    workspace = <RecorderPlaceholder filePath={recorderPath} onFileSelected={setRecorderPath} onClose={() => setMode('normal')} />;
  } else if (mode === 'compare') {
    workspace = <ComparisonPlaceholder t={t} />;
  } else if (rucd) {
    workspace = <RucdView measurement={rucd} t={t} language={language} resolvedTheme={resolvedTheme} />;
  } else if (measurement) {
    workspace = (
      <div className="chart-rows" style={{ gridTemplateRows: `repeat(${Math.max(1, groups.length)}, minmax(0, 1fr))` }}>
        {groups.map((g) => {
          const analysis = g.key === 'analysis';
          const key = g.key as 'time' | 'spectrum' | 'auxiliary';
          const spectrumLike = g.key === 'spectrum' || analysis;
          return (
            <MeasurementChartView
              key={`${filePath}|${g.key}|${g.channels[0].id}`}
              channel={g.channels[0]}
              availableChannels={g.channels}
              visibleChannelIds={analysis ? undefined : visible_ids_for(g, visibleIds[key])}
              onVisibleChannelIdsChange={analysis ? undefined : (ids) => setVisibleIds((v) => ({ ...v, [key]: ids }))}
              chartDisplayMode={analysis ? 'overlay' : displayModes[key]}
              onChartDisplayModeChange={(m) => {
                if (!analysis) setDisplayModes((d) => ({ ...d, [key]: m }));
              }}
              readings={measurement.readings ?? undefined}
              displayAmplitudeType={displayAmplitudeType}
              onDisplayAmplitudeTypeChange={setDisplayAmplitudeType}
              logAmplitudeEnabled={logAmplitude}
              onLogAmplitudeEnabledChange={setLogAmplitude}
              sourceFileName={measurement.fileName}
              sourceFilePath={filePath}
              sourceMeasurementTime={measurementTime}
              rotationFrequencyHz={oneXHz}
              rotationFrequencyStatus={rotationStatus}
              ordersReferenceFrequencyHz={ordersReferenceHz}
              harmonicCount={harmonics}
              harmonicMarkersEnabled={rotationControls}
              onToggleRotationControls={spectrumLike ? toggleRotationControls : undefined}
              spectrumXAxisUnit={xUnit}
              onSpectrumXAxisUnitChange={setXUnit}
              cursorMode={cursorModes[g.key]}
              onCursorModeChange={(m) => setCursorModes((c) => ({ ...c, [g.key]: m }))}
              cursorSynchronizationEnabled={analysis ? false : cursorSync[key]}
              onCursorSynchronizationEnabledChange={(on) => {
                if (!analysis) setCursorSync((s) => ({ ...s, [key]: on }));
              }}
              channelColorPreferences={channelColors}
              onChannelColorChange={onChannelColorChange}
              onChartInstanceChange={onChartInstanceChange}
              t={t}
              identifiedPeaks={identifiedPeaks[g.channels[0].id]}
              identifiedPeaksEnabled={analysisOpen && showIdentifiedPeaks}
              language={language}
              resolvedTheme={resolvedTheme}
            />
          );
        })}
      </div>
    );
  } else {
    workspace = <div className="no-file">{t.app.noFile}</div>;
  }

  const fileInfoAvailable = measurement !== null;
  return (
    <div className="app">
      <header className="header-bar">
        <div className="product">
          <h1>Korvane</h1>
          {appVersion && (
            <div className="version">
              v<span data-testid="app-version">{appVersion}</span>
            </div>
          )}
        </div>
        <div className="header-buttons">
          <button type="button" className="header-button icon-header-button" title={t.app.openFile} aria-label={t.app.openFile} onClick={() => void openFromDialog()}>
            <svg width="20" height="20" viewBox="0 0 20 20" aria-hidden="true">
              <path d="M2 5.5h5l1.6 1.8H18v8.7H2z" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinejoin="round" />
              <path d="M2 8.5h16" stroke="currentColor" strokeWidth="1.2" />
            </svg>
          </button>
          <RecentFilesMenu
            t={t}
            files={recentFiles}
            onOpen={(p) => void openMeasurementFile(p)}
            onClear={() => {
              setRecentFiles([]);
              store_recent_files(storage, []);
            }}
          />
          <button
            type="button"
            className={`header-button icon-header-button${mode === 'compare' ? ' pressed' : ''}`}
            title={t.app.compare}
            aria-label={t.app.compare}
            aria-pressed={mode === 'compare'}
            onClick={() => {
              setMode((m) => (m === 'compare' ? 'normal' : 'compare'));
              setFileInfoOpen(false);
            }}
          >
            <svg width="20" height="20" viewBox="0 0 20 20" aria-hidden="true">
              <path d="M3 7h13l-3.5-3.5M17 13H4l3.5 3.5" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" strokeLinejoin="round" />
            </svg>
          </button>
        </div>
        <button
          type="button"
          className={`header-button rec-button${mode === 'recorder' ? ' pressed' : ''}`}
          title="Recorder — превключване на режима"
          aria-label="Recorder"
          aria-pressed={mode === 'recorder'}
          onClick={() => setMode((m) => (m === 'recorder' ? 'normal' : 'recorder'))}
        >
          Rec
        </button>
        <div className="header-right">
          <ThemeMenu language={language} mode={themeMode} onChange={setThemeMode} />
          <LanguageMenu t={t} language={language} onChange={setLanguage} onFileInfo={fileInfoAvailable ? () => setFileInfoOpen(true) : null} />
        </div>
        {showOneXRow && (
          <div className="one-x-row">
            <b>1X:</b>
            <input
              className="one-x-flat-control"
              type="number"
              placeholder="RPM"
              step={5}
              min={5}
              style={{ width: 78 }}
              value={oneXEntry}
              aria-label="1X RPM"
              onChange={(e) => {
                setOneXEntry(e.target.value);
                setAnalysisResults({});
              }}
            />
            <span>rpm</span>
            {oneXHz !== null && <span>= {fixed(oneXHz, 2)} Hz</span>}
            <select
              className="one-x-flat-control one-x-flat-select"
              value={rotationStatus}
              title={t.app.status.replace(/:$/, '')}
              onChange={(e) => setRotationStatus(e.target.value as RotationStatus)}
            >
              <option value="measured">{t.status.measured}</option>
              <option value="entered">{t.status.entered}</option>
            </select>
            <input
              className="one-x-flat-control"
              type="number"
              min={1}
              max={50}
              step={1}
              style={{ width: 52 }}
              value={harmonics}
              title={t.app.harmonics.replace(/:$/, '')}
              aria-label={t.app.harmonics.replace(/:$/, '')}
              onChange={(e) => setHarmonics(harmonic_count(e.target.value))}
            />
            <button type="button" className="one-x-button" title="Frequency analysis" onClick={() => setAnalysisOpen((o) => !o)}>
              {`Frequency analysis ${analysisOpen ? '▲' : '▼'}`}
            </button>
            <button
              type="button"
              className="one-x-button"
              title={language === 'bg' ? 'Настройки за анализ на пиковете' : 'Peak analysis settings'}
              aria-label={language === 'bg' ? 'Настройки за анализ на пиковете' : 'Peak analysis settings'}
              onClick={() => setSettingsDialogOpen(true)}
            >
              ⚙
            </button>
          </div>
        )}
      </header>
      <main className="workspace">{workspace}</main>
      {showAnalysisPanel && measurement && (
        <FrequencyAnalysisPanel
          channels={channels}
          referenceFrequencyHz={oneXHz}
          rotationStatus={rotationStatus}
          displayAmplitudeType={displayAmplitudeType}
          language={language}
          showIdentifiedPeaks={showIdentifiedPeaks}
          onShowIdentifiedPeaksChange={setShowIdentifiedPeaks}
          peakVisibility={peakVisibility}
          onPeakVisibilityChange={setPeakVisibility}
          settings={analysisSettings}
          sourceFileName={measurement.fileName}
          sourceMeasurementTime={measurementTime}
          spectrumXAxisUnit={xUnit}
          getSpectrumImageDataUrl={getSpectrumImageDataUrl}
          onResultsChange={setAnalysisResults}
          onAnalysisChannelChange={setAnalysisChannelId}
        />
      )}
      <PeakAnalysisSettingsDialog
        open={settingsDialogOpen}
        settings={analysisSettings}
        language={language}
        onApply={applySettings}
        onCancel={closeSettingsDialog}
      />
      {dragOver && <div className="drop-overlay">{t.app.dragDropOpen}</div>}
      {fileInfoOpen && measurement && (
        <FileInfoPanel t={t} measurement={measurement} filePath={filePath} onClose={() => setFileInfoOpen(false)} />
      )}
    </div>
  );
}
