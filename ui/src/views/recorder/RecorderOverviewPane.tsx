// The overview pane: the whole recording's signal of the selected channel with the RPM trend,
// its range, RPM span and whether it is sampled in the title, and the current block marked over
// the chart.

import { useMemo, type ReactNode } from 'react';
import type { ResolvedTheme } from '../../types/measurement';
import type { RpmResult, VibrationMetadata } from '../../types/recorder';
import { TIME_CHART_TEXTS, VIEW_TEXTS as T } from '../../recorder/recorder_texts';
import { finite_range } from '../../chart_options/axis_ranges';
import { recording_title_name } from '../../format/file_name';
import { fixed_trimmed } from '../../format/number_format';
import { ViewBoundary } from '../../app/view_boundary';
import { RecorderChart } from './RecorderChart';
import { PaneTitle, type PaneNote } from './PaneTitle';
import { overview_grid, overview_option, RPM_COLOUR, SIGNAL_COLOUR } from '../../chart_options/recorder/time_charts';
import { block_marks } from './BlockMarks';
import type { Overview } from './recording_loads';

export function RecorderOverviewPane(props: {
  filePath: string;
  metadata: VibrationMetadata | null;
  probeLoading: boolean;
  overview: Overview | null;
  rpm: RpmResult | null;
  rpmLoading: boolean;
  rpmError: string;
  totalFrames: number;
  sampleRate: number;
  blockStart: number;
  blockEnd: number;
  theme: ResolvedTheme;
}): ReactNode {
  const { filePath, metadata, overview, rpm, rpmError, totalFrames, sampleRate: fs, blockStart, blockEnd } = props;
  const overviewChart = useMemo(
    () =>
      overview && metadata
        ? overview_option({
            points: overview.points,
            duration: totalFrames / fs,
            hasTacho: metadata.hasTacho,
            rpm,
            texts: TIME_CHART_TEXTS,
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
  const overviewRange = useMemo(
    () => (overview ? finite_range(overview.points.map((p) => (p ? p[1] : null))) : null),
    [overview],
  );
  const rpmRange = useMemo(() => (rpm ? finite_range(rpm.points.map((p) => p.rpm)) : null), [rpm]);
  let rpmNote = '';
  if (metadata?.hasTacho) {
    if (props.rpmLoading) rpmNote = '…';
    else if (rpmError) rpmNote = T.rpmError;
    else if (rpm && rpmRange)
      rpmNote = `${rpm.plotDecimated ? '≈ ' : ''}${Math.round(rpmRange.min)} – ${Math.round(rpmRange.max)}`;
    else rpmNote = '—';
  }
  const sampled = overview !== null && !overview.complete;
  const notes: PaneNote[] = [];
  if (overviewRange) {
    const range = T.range(fixed_trimmed(overviewRange.min, 2), fixed_trimmed(overviewRange.max, 2));
    notes.push({ text: `${sampled ? '≈ ' : ''}${range}`, colour: SIGNAL_COLOUR });
  }
  if (metadata?.hasTacho) notes.push({ text: T.rpm(rpmNote), colour: RPM_COLOUR });
  if (sampled) notes.push({ text: T.sampledOverview });

  return (
    <section className="recorder-pane recorder-overview-pane">
      <PaneTitle
        head={[T.recording(''), { file: recording_title_name(filePath) }]}
        notes={notes}
        testId="recorder-overview-title"
      />
      {metadata ? (
        <div className="recorder-overview-charts">
          <ViewBoundary name={T.overview} resetKey={filePath}>
            {overviewChart && (
              <RecorderChart
                option={overviewChart}
                under={overviewMarks.under}
                over={overviewMarks.over}
                theme={props.theme}
                testId="recorder-overview-chart"
              />
            )}
          </ViewBoundary>
        </div>
      ) : (
        <div className="recorder-pane-message">{props.probeLoading ? T.readingMetadata : T.noVibrationWav}</div>
      )}
    </section>
  );
}
