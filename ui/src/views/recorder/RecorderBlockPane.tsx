// The block pane: the current block's waveform, thinned for drawing, and its time span.

import { useMemo, type ReactNode } from 'react';
import type { ResolvedTheme } from '../../types/measurement';
import type { WavBlockChannel } from '../../types/recorder';
import { TIME_CHART_TEXTS, VIEW_TEXTS as T } from '../../recorder/recorder_texts';
import { decimate_plot_min_max } from '../../chart_options/decimation';
import { ViewBoundary } from '../../app/view_boundary';
import { RecorderChart } from './RecorderChart';
import { PaneTitle } from './PaneTitle';
import { block_option } from '../../chart_options/recorder/time_charts';
import { useKeptThroughAFrame } from './after_a_frame';

export function RecorderBlockPane(props: {
  filePath: string;
  blockChannel: WavBlockChannel | null;
  probeLoading: boolean;
  blockStart: number;
  blockEnd: number;
  sampleRate: number;
  theme: ResolvedTheme;
}): ReactNode {
  const { blockChannel, blockStart, blockEnd, sampleRate: fs } = props;
  const blockPoints = useMemo(
    () => (blockChannel ? decimate_plot_min_max(blockChannel.samples, blockStart, fs) : null),
    [blockChannel, blockStart, fs],
  );
  const blockChart = useMemo(
    () => (blockPoints ? block_option(blockPoints, blockStart / fs, blockEnd / fs, TIME_CHART_TEXTS) : null),
    [blockPoints, blockStart, blockEnd, fs],
  );
  // While the next block is read, the chart stays built (hidden once the read outlasts a frame)
  // and is then only given its option.
  const { kept: keptBlockChart, missing: blockMissing } = useKeptThroughAFrame(blockChart);

  return (
    <section className="recorder-pane recorder-block-pane">
      <PaneTitle
        head={[T.currentBlock]}
        notes={[{ text: `${(blockStart / fs).toFixed(3)}–${(blockEnd / fs).toFixed(3)} s` }]}
        testId="recorder-block-title"
      />
      {keptBlockChart && (
        <div className="recorder-block-chart" hidden={blockMissing}>
          <ViewBoundary name={T.currentBlock} resetKey={props.filePath}>
            <RecorderChart option={keptBlockChart} theme={props.theme} testId="recorder-block-chart" />
          </ViewBoundary>
        </div>
      )}
      {blockMissing && <div className="recorder-pane-message">{props.probeLoading ? T.loading : T.noBlock}</div>}
    </section>
  );
}
