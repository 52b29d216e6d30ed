// The root of the interface page: the header bar, the three modes, opening files (header, recent
// files, drag and drop, the startup file), the open measurement and the view settings that all
// its charts share, the running-speed (1X) row and the file-information panel. Its state is the
// page record (views/page_state), the view settings record (app/view_settings) and the
// interface preferences; what depends on typed values reaches the charts and the analysis once
// typing pauses (app/settled_value).

import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { Locale } from './locales/types';
import type { ChartRotation } from './charts/MeasurementChartView';
import type { ECharts } from './charts/echarts_setup';
import { page_storage } from './settings/storage';
import { backend } from './app/backend';
import { failure_text } from './format/failure_text';
import { show_failure } from './app/failure';
import { measurement_time_text } from './views/open_routing';
import { one_x_hz, orders_reference_hz } from './views/rotation';
import { HeaderBar } from './views/HeaderBar';
import { OneXRow } from './views/OneXRow';
import { FileInfoPanel } from './views/FileInfoPanel';
import { MeasurementCharts } from './views/MeasurementCharts';
import { useComparisonState } from './views/comparison/comparison_state';
import { lazy_part } from './app/lazy_part';
import { ViewBoundary } from './app/view_boundary';
import { FrequencyAnalysisPanel } from './views/frequency/FrequencyAnalysisPanel';
import { PeakAnalysisSettingsDialog } from './views/frequency/PeakAnalysisSettingsDialog';
import {
  load_frequency_analysis_settings,
  save_frequency_analysis_settings,
} from './views/frequency/analysis_settings';
import type {
  FrequencyAnalysisResults,
  FrequencyAnalysisSettings,
  PeakClassVisibility,
} from './types/frequency_analysis';
import { spectrum_chart_export } from './views/analysis_handover';
import { visible_peaks } from './analysis/frequency/peak_display';
import { useInterfacePreferences, useRecentFiles } from './views/interface_preferences';
import { useViewSettings } from './app/view_settings';
import {
  INITIAL_PAGE,
  reset_for_new_file,
  with_analysis_results,
  with_one_x_entry,
  type PageState,
} from './views/page_state';
import { useMeasurementOpener } from './views/measurement_opener';
import { useSettledValue } from './app/settled_value';
import { startup_mark } from './app/startup_marks';
import { startup_file, type StartupFile } from './startup_requests';
import { OPEN_DIALOG_EXTENSIONS } from './format/file_kinds';

const storage = page_storage();

// The other views, each loaded on its first use.
const ComparisonView = lazy_part(() => import('./views/comparison/ComparisonView').then((m) => m.ComparisonView));
const RecorderView = lazy_part(() => import('./views/recorder/RecorderView').then((m) => m.RecorderView));
const RucdView = lazy_part(() => import('./views/rucd/RucdView').then((m) => m.RucdView));

export function AppRoot(): ReactNode {
  const { language, setLanguage, locale, themeMode, setThemeMode, resolvedTheme } = useInterfacePreferences(storage);
  const [settings, patchSettings] = useViewSettings(storage);
  const [recentFiles, addRecentFile, clearRecentFiles] = useRecentFiles(storage);
  const [page, setPage] = useState<PageState>(INITIAL_PAGE);
  const patchPage = useCallback(
    (patch: Partial<PageState>) =>
      setPage((p) =>
        (Object.keys(patch) as (keyof PageState)[]).every((k) => Object.is(p[k], patch[k])) ? p : { ...p, ...patch },
      ),
    [],
  );
  const [analysisSettings, setAnalysisSettings] = useState<FrequencyAnalysisSettings>(() =>
    load_frequency_analysis_settings(storage),
  );
  const [appVersion, setAppVersion] = useState('');
  const liveCharts = useRef(new Map<string, ECharts>());
  const localeRef = useRef<Locale | null>(locale);
  localeRef.current = locale;
  const comparison = useComparisonState(backend, () => localeRef.current?.dialogs.dataFiles ?? null);

  useEffect(() => {
    backend()
      .appVersion()
      .then(setAppVersion, (error) => console.error('Could not read application version:', error));
  }, []);

  // ---- opening files ----
  const openMeasurementFile = useMeasurementOpener({
    locale: () => localeRef.current,
    beforeOpen: () => patchPage({ fileInfoOpen: false }),
    apply: (opened) => {
      startup_mark('file-read');
      const reset = reset_for_new_file(opened);
      liveCharts.current.clear();
      patchPage(reset.page);
      patchSettings(reset.settings);
      addRecentFile(opened.path);
    },
  });
  const onOpenPath = useCallback((path: string) => void openMeasurementFile(path), [openMeasurementFile]);

  const openFromDialog = useCallback(async () => {
    const t = localeRef.current;
    if (!t) return;
    try {
      const chosen = await backend().openDialog({
        multiple: false,
        filters: [{ name: t.dialogs.dataFiles, extensions: OPEN_DIALOG_EXTENSIONS }],
      });
      if (typeof chosen !== 'string') return;
      await openMeasurementFile(chosen);
    } catch (error) {
      console.error(t.errors.openFile, error);
      show_failure(t.errors.openFile, failure_text(error));
    }
  }, [openMeasurementFile]);
  const onOpenDialog = useCallback(() => void openFromDialog(), [openFromDialog]);

  // The startup file, asked for as the page's scripts started and read alongside the first
  // locale table.
  const [startup, setStartup] = useState<StartupFile | null>(null);
  useEffect(() => {
    startup_file().then(
      (file) => {
        if (file) setStartup(file);
      },
      (error) => console.error('Could not read startup file path:', error),
    );
  }, []);

  // Once the first table has loaded: the drop listener and the startup file, each once.
  const localeLoaded = locale !== null;
  useEffect(() => {
    if (!localeLoaded) return;
    let unlisten: (() => void) | null = null;
    let torn = false;
    backend()
      .onDragDrop((event) => {
        if (event.type === 'enter' || event.type === 'over') patchPage({ dragOver: true });
        else if (event.type === 'leave') patchPage({ dragOver: false });
        else if (event.type === 'drop') {
          patchPage({ dragOver: false });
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
  }, [localeLoaded, openMeasurementFile, patchPage]);

  const startupOpened = useRef(false);
  useEffect(() => {
    if (!localeLoaded || !startup || startupOpened.current) return;
    startupOpened.current = true;
    void openMeasurementFile(startup.path, startup.read);
  }, [localeLoaded, startup, openMeasurementFile]);

  // ---- derived values ----
  const { measurement, analysisResults, analysisChannelId } = page;
  const channels = useMemo(() => measurement?.channels ?? [], [measurement]);
  const spectra = useMemo(() => channels.filter((c) => c.dataType === 'spectrum'), [channels]);
  const resolvedHz = analysisResults[analysisChannelId]?.rotation?.resolvedFrequencyHz;
  // The charts and the analysis take the typed values once typing pauses.
  const chartOneXHz = one_x_hz(useSettledValue(page.oneXEntry, page.filePath));
  const chartHarmonics = useSettledValue(settings.harmonicCount, page.filePath);
  const chartOrdersHz = orders_reference_hz(resolvedHz, chartOneXHz);
  const rotation: ChartRotation = useMemo(
    () => ({
      frequencyHz: chartOneXHz,
      status: page.rotationStatus,
      ordersReferenceHz: chartOrdersHz,
      harmonicCount: chartHarmonics,
    }),
    [chartOneXHz, page.rotationStatus, chartOrdersHz, chartHarmonics],
  );
  const measurementTime = measurement_time_text(measurement?.metadata);
  // The peaks of each analysed channel that the class filter lets through to its chart.
  const identifiedPeaks = useMemo(
    () =>
      Object.fromEntries(
        Object.entries(analysisResults).map(([id, r]) => [id, visible_peaks(r.significantPeaks, page.peakVisibility)]),
      ),
    [analysisResults, page.peakVisibility],
  );

  useEffect(() => {
    if (!spectra.some((c) => c.id === analysisChannelId)) patchPage({ analysisChannelId: spectra[0]?.id ?? '' });
  }, [spectra, analysisChannelId, patchPage]);

  // Orders need a reference: without one (the entry emptied, say) the unit goes back to Hz, at
  // once for the charts of this very edit.
  const ordersLost = settings.xUnit === 'Orders' && orders_reference_hz(resolvedHz, one_x_hz(page.oneXEntry)) === null;
  useEffect(() => {
    if (ordersLost) patchSettings({ xUnit: 'Hz' });
  }, [ordersLost, patchSettings]);
  const viewSettings = useMemo(
    () => (ordersLost ? { ...settings, xUnit: 'Hz' as const } : settings),
    [ordersLost, settings],
  );

  // ---- handlers handed down (the same for the page's life) ----
  const onChartInstanceChange = useCallback((id: string, chart: ECharts | null) => {
    if (chart) liveCharts.current.set(id, chart);
    else liveCharts.current.delete(id);
  }, []);
  const languageRef = useRef(language);
  languageRef.current = language;
  const getSpectrumChart = useCallback(
    (id: string) => spectrum_chart_export(liveCharts.current, id, languageRef.current),
    [],
  );
  const onResultsChange = useCallback(
    (results: FrequencyAnalysisResults) => setPage((p) => with_analysis_results(p, results)),
    [],
  );
  const onAnalysisChannelChange = useCallback((id: string) => patchPage({ analysisChannelId: id }), [patchPage]);
  const onShowIdentifiedPeaks = useCallback((on: boolean) => patchPage({ showIdentifiedPeaks: on }), [patchPage]);
  const onPeakVisibility = useCallback((v: PeakClassVisibility) => patchPage({ peakVisibility: v }), [patchPage]);
  const closeSettingsDialog = useCallback(() => patchPage({ analysisSettingsOpen: false }), [patchPage]);
  const applyAnalysisSettings = useCallback(
    (next: FrequencyAnalysisSettings) => {
      setAnalysisSettings(next);
      save_frequency_analysis_settings(storage, next);
      patchPage({ analysisSettingsOpen: false });
    },
    [patchPage],
  );
  const onModeToggle = useCallback(
    (mode: 'compare' | 'recorder') =>
      setPage((p) => ({
        ...p,
        mode: p.mode === mode ? 'normal' : mode,
        fileInfoOpen: mode === 'compare' ? false : p.fileInfoOpen,
      })),
    [],
  );
  const onFileInfo = useCallback(() => patchPage({ fileInfoOpen: true }), [patchPage]);
  const onRecorderFile = useCallback((path: string) => patchPage({ recorderPath: path }), [patchPage]);
  const onRecorderClose = useCallback(() => patchPage({ mode: 'normal' }), [patchPage]);

  if (!locale) {
    return (
      <div className="splash">
        <b>Korvane</b>
      </div>
    );
  }
  const t = locale;
  const { mode } = page;
  const showOneXRow = mode === 'normal' && spectra.length > 0 && settings.rotationControls;
  const showAnalysisPanel = mode === 'normal' && page.analysisOpen && spectra.length > 0;

  // Each view stands behind a boundary of its own: one that fails shows what failed, and is tried
  // again for the next file (the same file opened again included) or mode.
  let workspace: ReactNode;
  let workspaceName: string;
  let workspaceKey: unknown;
  if (mode === 'recorder') {
    workspaceName = 'Recorder';
    workspaceKey = page.recorderPath;
    workspace = (
      <RecorderView
        filePath={page.recorderPath}
        resolvedTheme={resolvedTheme}
        asaOverlayLabels={t.recorderAsaOverlay}
        language={language}
        onFileSelected={onRecorderFile}
        onClose={onRecorderClose}
      />
    );
  } else if (mode === 'compare') {
    workspaceName = t.app.compare;
    workspaceKey = mode;
    workspace = (
      <ComparisonView
        {...comparison}
        labels={t.comparison}
        chartLabels={t.chart}
        dialogLabels={t.dialogs}
        errorLabels={t.errors}
        resolvedTheme={resolvedTheme}
      />
    );
  } else if (page.rucd) {
    workspaceName = 'RUCD';
    workspaceKey = page.rucd;
    workspace = <RucdView measurement={page.rucd} t={t} language={language} resolvedTheme={resolvedTheme} />;
  } else if (measurement) {
    workspaceName = measurement.fileName;
    workspaceKey = measurement;
    workspace = (
      <MeasurementCharts
        measurement={measurement}
        filePath={page.filePath}
        analysisOpen={page.analysisOpen}
        analysisChannelId={analysisChannelId}
        settings={viewSettings}
        onSettingsChange={patchSettings}
        rotation={rotation}
        identifiedPeaks={identifiedPeaks}
        identifiedPeaksEnabled={page.analysisOpen && page.showIdentifiedPeaks}
        onChartInstanceChange={onChartInstanceChange}
        t={t}
        language={language}
        resolvedTheme={resolvedTheme}
      />
    );
  } else {
    workspaceName = '';
    workspaceKey = null;
    workspace = <div className="no-file">{t.app.noFile}</div>;
  }

  return (
    <div className="app">
      <HeaderBar
        t={t}
        language={language}
        onLanguageChange={setLanguage}
        themeMode={themeMode}
        onThemeModeChange={setThemeMode}
        appVersion={appVersion}
        mode={mode}
        onModeToggle={onModeToggle}
        recentFiles={recentFiles}
        onOpenDialog={onOpenDialog}
        onOpenPath={onOpenPath}
        onClearRecentFiles={clearRecentFiles}
        onFileInfo={measurement ? onFileInfo : null}
      >
        {showOneXRow && (
          <OneXRow
            t={t}
            language={language}
            entry={page.oneXEntry}
            onEntryChange={(text) => setPage((p) => with_one_x_entry(p, text))}
            status={page.rotationStatus}
            onStatusChange={(status) => patchPage({ rotationStatus: status })}
            harmonicCount={settings.harmonicCount}
            onHarmonicCountChange={(count) => patchSettings({ harmonicCount: count })}
            analysisOpen={page.analysisOpen}
            onAnalysisToggle={() => setPage((p) => ({ ...p, analysisOpen: !p.analysisOpen }))}
            onAnalysisSettings={() => patchPage({ analysisSettingsOpen: true })}
          />
        )}
      </HeaderBar>
      {/* The region below the header: where the window cannot hold the charts at their smallest
          readable size (and the analysis panel), it scrolls as a whole; the page itself never does. */}
      <div className="workspace-region" data-testid="workspace-region">
        <main
          className={`workspace${mode === 'recorder' ? ' workspace--recorder' : measurement && mode === 'normal' && !page.rucd ? ' workspace--charts' : ''}`}
        >
          <ViewBoundary name={workspaceName} resetKey={workspaceKey} language={language}>
            {workspace}
          </ViewBoundary>
        </main>
        {showAnalysisPanel && measurement && (
          <ViewBoundary name="Frequency analysis" resetKey={measurement} language={language}>
            <FrequencyAnalysisPanel
              channels={channels}
              referenceFrequencyHz={chartOneXHz}
              rotationStatus={page.rotationStatus}
              displayAmplitudeType={settings.displayAmplitudeType}
              language={language}
              showIdentifiedPeaks={page.showIdentifiedPeaks}
              onShowIdentifiedPeaksChange={onShowIdentifiedPeaks}
              peakVisibility={page.peakVisibility}
              onPeakVisibilityChange={onPeakVisibility}
              settings={analysisSettings}
              sourceFileName={measurement.fileName}
              sourceFilePath={page.filePath}
              sourceMeasurementTime={measurementTime}
              spectrumXAxisUnit={viewSettings.xUnit}
              getSpectrumChart={getSpectrumChart}
              onResultsChange={onResultsChange}
              onAnalysisChannelChange={onAnalysisChannelChange}
            />
          </ViewBoundary>
        )}
      </div>
      <PeakAnalysisSettingsDialog
        open={page.analysisSettingsOpen}
        settings={analysisSettings}
        language={language}
        onApply={applyAnalysisSettings}
        onCancel={closeSettingsDialog}
      />
      {page.dragOver && <div className="drop-overlay">{t.app.dragDropOpen}</div>}
      {page.fileInfoOpen && measurement && (
        <ViewBoundary name={t.app.fileInfo} resetKey={measurement} language={language}>
          <FileInfoPanel
            t={t}
            measurement={measurement}
            filePath={page.filePath}
            onClose={() => patchPage({ fileInfoOpen: false })}
          />
        </ViewBoundary>
      )}
    </div>
  );
}
