// What the page shell hands to the frequency-analysis panel and its settings dialog: the
// settings record (from local storage, stored when the dialog applies it), the handlers that
// keep the panel's state in the page record, and the export of the live chart of a channel for
// the report's image (the charts of the open measurement tell of their instances; a new file
// starts without any).

import { useCallback, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import type { ECharts } from '../charts/echarts_setup';
import { chart_export_of } from '../export/chart_image';
import type { ChartExport } from '../export/chart_export';
import { texts_for } from '../settings/language_texts';
import type { TextStorage } from '../settings/storage';
import { PANEL_TEXTS } from '../analysis/frequency/panel_texts';
import type {
  FrequencyAnalysisResults,
  FrequencyAnalysisSettings,
  PeakClassVisibility,
} from '../types/frequency_analysis';
import { load_frequency_analysis_settings, save_frequency_analysis_settings } from './frequency/analysis_settings';
import { with_analysis_results, type PageState } from './page_state';

/** The export of the live chart of a channel, for the frequency-analysis report's image. */
export function spectrum_chart_export(
  charts: ReadonlyMap<string, Parameters<typeof chart_export_of>[0]>,
  channelId: string,
  language: string,
): ChartExport {
  const request = chart_export_of(charts.get(channelId));
  if (!request) {
    throw new Error(texts_for(language, PANEL_TEXTS).chartNotActive);
  }
  return request;
}

/** Each handler stays the same for the page's life. */
export interface AnalysisHandover {
  settings: FrequencyAnalysisSettings;
  applySettings: (next: FrequencyAnalysisSettings) => void;
  closeSettings: () => void;
  onResultsChange: (results: FrequencyAnalysisResults) => void;
  onAnalysisChannelChange: (id: string) => void;
  onShowIdentifiedPeaks: (on: boolean) => void;
  onPeakVisibility: (visibility: PeakClassVisibility) => void;
  onChartInstanceChange: (id: string, chart: ECharts | null) => void;
  getSpectrumChart: (id: string) => ChartExport;
  /** Forgets the charts of the file before. */
  clearCharts: () => void;
}

export function useAnalysisHandover(
  storage: TextStorage | null,
  language: string,
  setPage: Dispatch<SetStateAction<PageState>>,
  patchPage: (patch: Partial<PageState>) => void,
): AnalysisHandover {
  const [settings, setSettings] = useState<FrequencyAnalysisSettings>(() => load_frequency_analysis_settings(storage));
  const applySettings = useCallback(
    (next: FrequencyAnalysisSettings) => {
      setSettings(next);
      save_frequency_analysis_settings(storage, next);
      patchPage({ analysisSettingsOpen: false });
    },
    [storage, patchPage],
  );
  const closeSettings = useCallback(() => patchPage({ analysisSettingsOpen: false }), [patchPage]);
  const onResultsChange = useCallback(
    (results: FrequencyAnalysisResults) => setPage((p) => with_analysis_results(p, results)),
    [setPage],
  );
  const onAnalysisChannelChange = useCallback((id: string) => patchPage({ analysisChannelId: id }), [patchPage]);
  const onShowIdentifiedPeaks = useCallback((on: boolean) => patchPage({ showIdentifiedPeaks: on }), [patchPage]);
  const onPeakVisibility = useCallback((v: PeakClassVisibility) => patchPage({ peakVisibility: v }), [patchPage]);

  const liveCharts = useRef(new Map<string, ECharts>());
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
  const clearCharts = useCallback(() => liveCharts.current.clear(), []);

  return {
    settings,
    applySettings,
    closeSettings,
    onResultsChange,
    onAnalysisChannelChange,
    onShowIdentifiedPeaks,
    onPeakVisibility,
    onChartInstanceChange,
    getSpectrumChart,
    clearCharts,
  };
}
