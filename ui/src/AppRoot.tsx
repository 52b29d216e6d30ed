// The root of the interface page: the header (views/AppHeader), the workspace of the three modes
// (views/Workspace), opening files (views/use_open_flow: the header, the recent files, the
// startup file; views/use_drop_to_open: drag and drop), the frequency-analysis panel and its
// settings dialog (views/analysis_handover), the drop layer and the file-information panel. Its
// state is the page record (views/use_page_record), the view settings record (app/view_settings)
// and the interface preferences; what the charts and the analysis take of them comes from
// views/use_measurement_view.

import { useRef, type ReactNode } from 'react';
import type { Locale } from './locales/types';
import { page_storage } from './settings/storage';
import { backend } from './app/backend';
import { ViewBoundary } from './app/view_boundary';
import { useViewSettings } from './app/view_settings';
import { startup_mark } from './app/startup_marks';
import { AppHeader, useAppVersion } from './views/AppHeader';
import { Workspace } from './views/Workspace';
import { FileInfoPanel } from './views/FileInfoPanel';
import { FrequencyAnalysisPanel } from './views/frequency/FrequencyAnalysisPanel';
import { PeakAnalysisSettingsDialog } from './views/frequency/PeakAnalysisSettingsDialog';
import { useComparisonState } from './views/comparison/comparison_state';
import { useInterfacePreferences, useRecentFiles } from './views/interface_preferences';
import { useAnalysisHandover } from './views/analysis_handover';
import { reset_for_new_file } from './views/page_state';
import { usePageRecord } from './views/use_page_record';
import { useOpenFlow } from './views/use_open_flow';
import { useDropToOpen } from './views/use_drop_to_open';
import { useMeasurementView } from './views/use_measurement_view';

const storage = page_storage();

export function AppRoot(): ReactNode {
  const preferences = useInterfacePreferences(storage);
  const { language, locale, resolvedTheme } = preferences;
  const [settings, patchSettings] = useViewSettings(storage);
  const [recentFiles, addRecentFile, clearRecentFiles] = useRecentFiles(storage);
  const appVersion = useAppVersion();
  const record = usePageRecord();
  const { page, setPage, patchPage } = record;
  const analysis = useAnalysisHandover(storage, language, setPage, patchPage);
  const localeRef = useRef<Locale | null>(locale);
  localeRef.current = locale;
  const comparison = useComparisonState(backend, () => localeRef.current?.dialogs.dataFiles ?? null);

  const open = useOpenFlow(locale, {
    beforeOpen: () => patchPage({ fileInfoOpen: false }),
    apply: (opened) => {
      startup_mark('file-read');
      const reset = reset_for_new_file(opened);
      analysis.clearCharts();
      patchPage(reset.page);
      patchSettings(reset.settings);
      addRecentFile(opened.path);
    },
  });
  useDropToOpen(locale !== null, patchPage, open.open);
  const view = useMeasurementView(page, settings, patchPage, patchSettings);

  if (!locale) {
    return (
      <div className="splash">
        <b>Korvane</b>
      </div>
    );
  }
  const t = locale;
  const { mode, measurement } = page;
  const showOneXRow = mode === 'normal' && view.spectra.length > 0 && settings.rotationControls;
  const showAnalysisPanel = mode === 'normal' && page.analysisOpen && view.spectra.length > 0;

  return (
    <div className="app">
      <AppHeader
        t={t}
        preferences={preferences}
        record={record}
        open={open}
        recentFiles={recentFiles}
        onClearRecentFiles={clearRecentFiles}
        oneXRow={showOneXRow}
        harmonicCount={settings.harmonicCount}
        patchSettings={patchSettings}
        appVersion={appVersion}
      />
      {/* The region below the header: the workspace and the analysis panel share its height; it
          never scrolls. */}
      <div className="workspace-region" data-testid="workspace-region">
        <Workspace
          t={t}
          language={language}
          resolvedTheme={resolvedTheme}
          page={page}
          patchPage={patchPage}
          comparison={comparison}
          view={view}
          patchSettings={patchSettings}
          onChartInstanceChange={analysis.onChartInstanceChange}
        />
        {showAnalysisPanel && measurement && (
          <ViewBoundary name="Frequency analysis" resetKey={measurement} language={language}>
            <FrequencyAnalysisPanel
              channels={view.channels}
              referenceFrequencyHz={view.oneXHz}
              referenceEdits={view.oneXEdits}
              rotationStatus={page.rotationStatus}
              displayAmplitudeType={settings.displayAmplitudeType}
              language={language}
              showIdentifiedPeaks={page.showIdentifiedPeaks}
              onShowIdentifiedPeaksChange={analysis.onShowIdentifiedPeaks}
              peakVisibility={page.peakVisibility}
              onPeakVisibilityChange={analysis.onPeakVisibility}
              settings={analysis.settings}
              sourceFileName={measurement.fileName}
              sourceFilePath={page.filePath}
              sourceMeasurementTime={view.measurementTime}
              spectrumXAxisUnit={view.viewSettings.xUnit}
              getSpectrumChart={analysis.getSpectrumChart}
              onResultsChange={analysis.onResultsChange}
              onAnalysisChannelChange={analysis.onAnalysisChannelChange}
            />
          </ViewBoundary>
        )}
      </div>
      <PeakAnalysisSettingsDialog
        open={page.analysisSettingsOpen}
        settings={analysis.settings}
        language={language}
        onApply={analysis.applySettings}
        onCancel={analysis.closeSettings}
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
