// The chart groups of the open measurement as rows of equal height, one chart view each (a view
// that fails shows what failed in its row; the others go on); a view is made anew for another
// file, group or first channel.

import { memo, useMemo, type ReactNode } from 'react';
import type { Locale } from '../locales/types';
import type { Measurement, ResolvedTheme } from '../types/measurement';
import type { ECharts } from '../charts/echarts_setup';
import { MeasurementChartView, type ChartRotation, type ChartSource } from '../charts/MeasurementChartView';
import type { SignificantPeak } from '../types/frequency_analysis';
import { chart_groups } from '../charts/chart_groups';
import { chart_title, is_spectrum_chart } from '../chart_options/channels';
import { ViewBoundary } from '../app/view_boundary';
import { measurement_time_text } from './open_routing';
import type { SettingsChange, ViewSettings } from '../app/view_settings';

export interface MeasurementChartsProps {
  measurement: Measurement;
  filePath: string;
  analysisOpen: boolean;
  analysisChannelId: string;
  settings: ViewSettings;
  onSettingsChange: (change: SettingsChange) => void;
  rotation: ChartRotation;
  /** The identified peaks shown on the chart of each analysed channel, by channel id. */
  identifiedPeaks: Record<string, SignificantPeak[]>;
  identifiedPeaksEnabled: boolean;
  onChartInstanceChange: (channelId: string, chart: ECharts | null) => void;
  t: Locale;
  language: string;
  resolvedTheme: ResolvedTheme;
}

export const MeasurementCharts = memo(function MeasurementCharts(p: MeasurementChartsProps): ReactNode {
  const { measurement } = p;
  // The analysed channel counts only while the analysis is open: its choice alone (as the page
  // settles on the first spectrum) does not make the charts anew.
  const analysisChannelId = p.analysisOpen ? p.analysisChannelId : '';
  const groups = useMemo(
    () => chart_groups(measurement.channels, p.analysisOpen, analysisChannelId),
    [measurement, p.analysisOpen, analysisChannelId],
  );
  const source: ChartSource = useMemo(
    () => ({
      fileName: measurement.fileName,
      filePath: p.filePath,
      measurementTime: measurement_time_text(measurement.metadata),
      readings: measurement.readings ?? undefined,
    }),
    [measurement, p.filePath],
  );
  return (
    <div className="chart-rows">
      {groups.map((g) => (
        <ViewBoundary
          key={`${p.filePath}|${g.key}|${g.channels[0].id}`}
          name={chart_title(g.channels[0], is_spectrum_chart(g.channels))}
          resetKey={measurement}
          language={p.language}
        >
          <MeasurementChartView
            group={g}
            settings={p.settings}
            onSettingsChange={p.onSettingsChange}
            rotation={p.rotation}
            source={source}
            identifiedPeaks={p.identifiedPeaks[g.channels[0].id]}
            identifiedPeaksEnabled={p.identifiedPeaksEnabled}
            onChartInstanceChange={p.onChartInstanceChange}
            t={p.t}
            language={p.language}
            resolvedTheme={p.resolvedTheme}
          />
        </ViewBoundary>
      ))}
    </div>
  );
});
