// The trend of one channel's block statistics as stacked charts (the Trend tab), the current
// block marked over them.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { STAT_QUANTITIES } from '../../recorder/statistics';
import type { Quantity } from '../../recorder/spectrum';
import { RECORDER_TEXTS, STATISTICS_TEXTS as T } from '../../recorder/recorder_texts';
import type { ResolvedTheme } from '../../types/measurement';
import { RecorderChart } from './RecorderChart';
import { block_marks } from './BlockMarks';
import { trend_metrics } from '../../recorder/trend';
import {
  TREND_LEFT,
  TREND_RIGHT,
  trend_grids,
  trend_min_height,
  trend_option,
} from '../../chart_options/recorder/trend_option';
import { JobMessage, type JobView } from './StatisticsJobMessage';

export function RecorderStatisticsTrend(
  props: JobView & {
    quantity: Quantity;
    channel: number;
    duration: number;
    startSeconds: number;
    endSeconds: number;
    theme: ResolvedTheme;
  },
): ReactNode {
  const { data, quantity, channel, duration } = props;
  // The chart fills its area, down to the height its plots need at least.
  const areaRef = useRef<HTMLDivElement>(null);
  const [area, setArea] = useState({ width: 0, height: 0 });
  const hasData = data !== null;
  useLayoutEffect(() => {
    const box = areaRef.current;
    if (!box) return;
    // A hidden area (another tab shown) keeps the size it had.
    const measure = () => {
      const next = { width: box.clientWidth, height: box.clientHeight };
      if (next.height > 0) setArea((a) => (a.width === next.width && a.height === next.height ? a : next));
    };
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    measure();
    return () => observer.disconnect();
  }, [hasData]);
  const measured = area.height > 0;
  // The trend comes up in steps, each in a task after a frame of its own: the tab with the heading,
  // the points of the lines, the chart with its axes, and its lines.
  const [stage, setStage] = useState(0);
  useEffect(() => {
    if (!measured || stage >= 3) return;
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => setStage((k) => k + 1));
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [measured, stage]);
  const metrics = useMemo(
    () => (data && stage >= 1 ? trend_metrics(data, quantity, channel) : []),
    [data, stage, quantity, channel],
  );
  const count = data?.hasTacho === false ? 4 : 5;
  const chartHeight = Math.max(trend_min_height(count), area.height);
  // The option does not follow the block: its marks are drawn over the chart.
  const option = useMemo(
    () => (data && metrics.length > 0 ? trend_option(data, metrics, duration, chartHeight, area.width) : null),
    [data, metrics, duration, chartHeight, area.width],
  );
  const axesOnly = useMemo(
    () => (option ? { ...option, series: option.series.map((x) => ({ ...x, data: [] })) } : null),
    [option],
  );
  const marks = useMemo(
    () =>
      block_marks({
        areas: trend_grids(chartHeight, count),
        left: TREND_LEFT,
        right: TREND_RIGHT,
        duration,
        start: props.startSeconds,
        end: props.endSeconds,
        lineWidth: 1,
        dashed: true,
      }),
    [chartHeight, count, duration, props.startSeconds, props.endSeconds],
  );
  if (!data) {
    return (
      <div className="recorder-trend">
        <JobMessage {...props} />
      </div>
    );
  }
  return (
    <div className="recorder-trend">
      <div className="recorder-trend-heading">
        {RECORDER_TEXTS.channel(channel + 1)} · {STAT_QUANTITIES[quantity].unit} · {T.blocks(data.rowCount)} ·{' '}
        {T.noWindow}
      </div>
      <div className="recorder-trend-scroll" ref={areaRef}>
        {/* Made once the area's size is known, so that its points are set once, not again for the size. */}
        {option && axesOnly && stage >= 2 && (
          <RecorderChart
            option={stage >= 3 ? option : axesOnly}
            theme={props.theme}
            style={{ height: chartHeight }}
            under={marks.under}
            over={marks.over}
            testId="recorder-trend-chart"
          />
        )}
      </div>
    </div>
  );
}
