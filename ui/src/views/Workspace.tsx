// The page shell's workspace: the view of the page's mode, in this order of precedence the
// recording in recorder mode, the comparison in compare mode, the RUCD view of an open run-up,
// the charts of an open measurement, else the note that no file is open. Each view stands behind
// a boundary of its own: one that fails shows what failed, and is tried again for the next file
// (the same file opened again included) or mode. The comparison, the recorder and the RUCD view
// are each loaded on their first use.

import { useCallback, type ReactNode } from 'react';
import type { Locale } from '../locales/types';
import type { LanguageCode, ResolvedTheme } from '../types/measurement';
import type { ECharts } from '../charts/echarts_setup';
import type { SettingsChange } from '../app/view_settings';
import { lazy_part } from '../app/lazy_part';
import { ViewBoundary } from '../app/view_boundary';
import { MeasurementCharts } from './MeasurementCharts';
import type { ComparisonState } from './comparison/comparison_state';
import type { MeasurementView } from './use_measurement_view';
import type { PageState } from './page_state';

const ComparisonView = lazy_part(() => import('./comparison/ComparisonView').then((m) => m.ComparisonView));
const RecorderView = lazy_part(() => import('./recorder/RecorderView').then((m) => m.RecorderView));
const RucdView = lazy_part(() => import('./rucd/RucdView').then((m) => m.RucdView));

export interface WorkspaceProps {
  t: Locale;
  language: LanguageCode;
  resolvedTheme: ResolvedTheme;
  page: PageState;
  patchPage: (patch: Partial<PageState>) => void;
  comparison: ComparisonState;
  view: MeasurementView;
  patchSettings: (change: SettingsChange) => void;
  onChartInstanceChange: (id: string, chart: ECharts | null) => void;
}

export function Workspace({ t, language, resolvedTheme, page, patchPage, ...p }: WorkspaceProps): ReactNode {
  const onRecorderFile = useCallback((path: string) => patchPage({ recorderPath: path }), [patchPage]);
  const onRecorderClose = useCallback(() => patchPage({ mode: 'normal' }), [patchPage]);
  const { mode, measurement } = page;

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
        {...p.comparison}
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
        analysisChannelId={page.analysisChannelId}
        settings={p.view.viewSettings}
        onSettingsChange={p.patchSettings}
        rotation={p.view.rotation}
        identifiedPeaks={p.view.identifiedPeaks}
        identifiedPeaksEnabled={page.analysisOpen && page.showIdentifiedPeaks}
        onChartInstanceChange={p.onChartInstanceChange}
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
    <main
      className={`workspace${mode === 'recorder' ? ' workspace--recorder' : measurement && mode === 'normal' && !page.rucd ? ' workspace--charts' : ''}`}
    >
      <ViewBoundary name={workspaceName} resetKey={workspaceKey} language={language}>
        {workspace}
      </ViewBoundary>
    </main>
  );
}
