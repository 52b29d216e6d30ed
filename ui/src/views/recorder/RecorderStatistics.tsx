// The block statistics of the recording: the table (Table tab) with its CSV export, the trend of
// one channel's metrics as stacked charts (Trend tab), and the job's note in the status bar.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode, type Ref } from 'react';
import { failure_text } from '../../format/failure_text';
import { backend, save_path } from '../../app/backend';
import {
  METRICS,
  STAT_QUANTITIES,
  axis_number_label,
  column_means,
  is_finite_number,
  nearest_row_index,
  stat_value,
  type BlockStatisticsTable,
  type ColumnMeans,
} from '../../recorder/statistics';
import { row_window, type RowWindow } from '../../recorder/row_window';
import { statistics_csv_args, statistics_csv_name } from '../../recorder/statistics_csv';
import type { Quantity } from '../../recorder/spectrum';
import { RECORDER_TEXTS, STATISTICS_TEXTS as T } from '../../recorder/recorder_texts';
import type { ResolvedTheme } from '../../types/measurement';
import type { StatisticsJobOutput } from './statistics_job';
import { RecorderChart } from './RecorderChart';
import { AXIS_LABEL_COLOUR, FAINT_SPLIT_LINE, KEEP_MARGINS } from './time_charts';
import { block_marks } from './BlockMarks';
import { trend_metrics, trend_points, trend_tooltip, type TrendMetric } from '../../recorder/trend';
import { StepHint, useStepHint } from './StepHint';

const cell = (v: number | null | undefined, decimals: number) => (is_finite_number(v) ? v.toFixed(decimals) : '—');

interface JobView {
  data: BlockStatisticsTable | null;
  error: string;
  cancelled: boolean;
  onRetry: () => void;
}

// The texts shown instead of the table or the trend while there is no result.
function JobMessage({ error, cancelled, onRetry }: Omit<JobView, 'data'>): ReactNode {
  if (error) {
    return (
      <div className="recorder-stat-message" role="alert">
        <span>{T.error(error)}</span>
        <button type="button" onClick={onRetry}>
          {T.retry}
        </button>
        <StepHint error={error} />
      </div>
    );
  }
  if (cancelled) {
    return (
      <div className="recorder-stat-message">
        <span>{T.cancelled}</span>
        <button type="button" onClick={onRetry}>
          {T.calculate}
        </button>
      </div>
    );
  }
  return <div className="recorder-stat-message">{T.calculating}</div>;
}

const ROW_HEIGHT = 29;
const OVERSCAN = 20;

// The table's scrolled box with the rows near its visible part built (the others held as spacers).
function StatisticsRows(props: {
  data: BlockStatisticsTable;
  means: ColumnMeans;
  quantity: Quantity;
  selectedStart: number;
  onSelect: (startFrame: number) => void;
}): ReactNode {
  const { data, means, quantity, selectedStart } = props;
  const scrollRef = useRef<HTMLDivElement>(null);
  const headRef = useRef<HTMLTableSectionElement>(null);
  const footRef = useRef<HTMLTableSectionElement>(null);
  // At first the rows that a box as high as the window shows around the selected row (which is
  // then scrolled into view), so that the first render is the one shown, not rendered again once
  // the box is measured.
  const [rows, setRows] = useState<RowWindow>(() => {
    const i = Math.max(0, nearest_row_index(data.startFrame, selectedStart));
    const height = window.innerHeight;
    return row_window(null, Math.max(0, (i + 1) * ROW_HEIGHT - height), height, data.rowCount, ROW_HEIGHT, OVERSCAN);
  });

  // Rendered again only when the rows in view come near the ends of those built.
  useLayoutEffect(() => {
    const box = scrollRef.current;
    if (!box) return;
    const update = () =>
      setRows((w) => row_window(w, box.scrollTop, box.clientHeight, data.rowCount, ROW_HEIGHT, OVERSCAN));
    update();
    box.addEventListener('scroll', update, { passive: true });
    const observer = new ResizeObserver(update);
    observer.observe(box);
    return () => {
      box.removeEventListener('scroll', update);
      observer.disconnect();
    };
  }, [data]);

  // The row nearest the view's start is scrolled into the part below the header and above the foot.
  useEffect(() => {
    const box = scrollRef.current;
    const i = nearest_row_index(data.startFrame, selectedStart);
    if (!box || i < 0) return;
    const head = headRef.current?.offsetHeight ?? 0;
    const foot = footRef.current?.offsetHeight ?? 0;
    const top = head + i * ROW_HEIGHT;
    const bottom = top + ROW_HEIGHT;
    const visibleTop = box.scrollTop + head;
    const visibleBottom = box.scrollTop + box.clientHeight - foot;
    if (top < visibleTop) box.scrollTop -= visibleTop - top;
    else if (bottom > visibleBottom) box.scrollTop += bottom - visibleBottom;
  }, [data, selectedStart]);

  const { unit } = STAT_QUANTITIES[quantity];
  const channels = data.channelLabels.length;
  const n = data.rowCount;
  const { first, last } = rows.last <= n ? rows : { first: 0, last: Math.min(n, 2 * OVERSCAN) };
  const pick = (startFrame: number) => props.onSelect(startFrame);
  return (
    <div className="recorder-stat-scroll" ref={scrollRef}>
      <table className="recorder-stat-table">
        <thead ref={headRef}>
          <tr>
            <th rowSpan={2}>{RECORDER_TEXTS.timeColumn}</th>
            {data.hasTacho && <th rowSpan={2}>RPM</th>}
            {data.channelLabels.map((_, i) => (
              <th key={i} colSpan={4}>
                {RECORDER_TEXTS.channel(i + 1)} · {unit}
              </th>
            ))}
          </tr>
          <tr>
            {data.channelLabels.map((_, i) =>
              METRICS.map((m) => <th key={`${i}-${m}`}>{RECORDER_TEXTS.metricNames[m]}</th>),
            )}
          </tr>
        </thead>
        <tbody>
          {first > 0 && <tr aria-hidden="true" style={{ height: first * ROW_HEIGHT }} />}
          {Array.from({ length: last - first }, (_, k) => {
            const r = first + k;
            const startFrame = data.startFrame[r];
            return (
              <tr
                key={startFrame}
                tabIndex={0}
                style={{ height: ROW_HEIGHT }}
                className={startFrame === selectedStart ? 'is-selected' : undefined}
                onClick={() => pick(startFrame)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' || e.key === ' ') {
                    e.preventDefault();
                    pick(startFrame);
                  }
                }}
              >
                <td>{cell(data.timeSeconds[r], 3)}</td>
                {data.hasTacho && (
                  <td title={T.rpmCoverage((data.rpmCoverage[r] * 100).toFixed(1))}>{cell(data.rpm[r], 0)}</td>
                )}
                {Array.from({ length: channels }, (_, i) =>
                  METRICS.map((m, j) => <td key={`${i}-${m}`}>{cell(stat_value(data, quantity, r, i, j), 3)}</td>),
                )}
              </tr>
            );
          })}
          {last < n && <tr aria-hidden="true" style={{ height: (n - last) * ROW_HEIGHT }} />}
        </tbody>
        <tfoot ref={footRef}>
          <tr>
            <td>{RECORDER_TEXTS.mean}</td>
            {data.hasTacho && <td>{cell(means.rpm, 0)}</td>}
            {means.channels.map((c, i) => METRICS.map((m) => <td key={`${i}-${m}`}>{cell(c[m], 3)}</td>))}
          </tr>
        </tfoot>
      </table>
    </div>
  );
}

export function RecorderStatisticsTable(
  props: JobView & {
    sourceFileName: string;
    /** The recording's path: the save dialog opens in its folder. */
    sourceFilePath: string;
    quantity: Quantity;
    selectedStart: number;
    onSelect: (startFrame: number) => void;
  },
): ReactNode {
  const { data, quantity } = props;
  const means = useMemo(() => (data ? column_means(data, quantity) : null), [data, quantity]);
  const [exporting, setExporting] = useState(false);
  const [exportError, setExportError] = useState('');

  if (!data || !means) {
    return (
      <div className="recorder-statistics">
        <JobMessage {...props} />
      </div>
    );
  }
  const { name } = STAT_QUANTITIES[quantity];

  const exportCsv = async () => {
    if (exporting) return;
    setExporting(true);
    setExportError('');
    try {
      const defaultPath = save_path(statistics_csv_name(props.sourceFileName), props.sourceFilePath);
      const path = await backend().saveDialog({ defaultPath, filters: [{ name: 'CSV', extensions: ['csv'] }] });
      if (path) await backend().writeFile('save_recorder_csv', await statistics_csv_args(path, data, quantity, means));
    } catch (e) {
      setExportError(T.exportFailed(failure_text(e)));
    } finally {
      setExporting(false);
    }
  };

  return (
    <div className="recorder-statistics">
      <div className="recorder-stat-toolbar">
        <span>
          {T.blocks(data.rowCount)} · {name} · {T.noWindow}
        </span>
        <button type="button" disabled={exporting} onClick={() => void exportCsv()}>
          {exporting ? T.exporting : T.exportCsv}
        </button>
      </div>
      {exportError && <div className="recorder-stat-export-error">{exportError}</div>}
      <StatisticsRows
        data={data}
        means={means}
        quantity={quantity}
        selectedStart={props.selectedStart}
        onSelect={props.onSelect}
      />
      <div className="recorder-stat-note">{T.note(data.hasTacho)}</div>
    </div>
  );
}

// The trend's plot areas in a chart `height` px high: one per metric, top to bottom, with room
// between them for the labels at their ends and below the last for its time axis; each at least
// TREND_PLOT_MIN px high, the chart growing (and its area scrolling) where that needs more.
const TREND_TOP = 8;
const TREND_GAP = 16;
const TREND_BOTTOM = 29;
const TREND_PLOT_MIN = 48;

export const trend_min_height = (count: number): number =>
  TREND_TOP + TREND_BOTTOM + TREND_GAP * (count - 1) + TREND_PLOT_MIN * count;

export function trend_grids(height: number, count: number): { top: number; height: number }[] {
  const plot = Math.max(
    TREND_PLOT_MIN,
    Math.floor((height - TREND_TOP - TREND_BOTTOM - TREND_GAP * (count - 1)) / count),
  );
  return Array.from({ length: count }, (_, k) => ({ top: TREND_TOP + k * (plot + TREND_GAP), height: plot }));
}

// The trend's plots sit 92 px from the chart's left side and 40 px from its right.
const TREND_LEFT = 92;
const TREND_RIGHT = 40;

function trend_option(
  data: BlockStatisticsTable,
  metrics: TrendMetric[],
  duration: number,
  height: number,
  width: number,
) {
  const symbols = data.rowCount <= 150;
  const lastIndex = metrics.length - 1;
  const grids = trend_grids(height, metrics.length);
  const columns = Math.floor(width - TREND_LEFT - TREND_RIGHT);
  const axisLine = { lineStyle: { color: AXIS_LABEL_COLOUR, opacity: 0.5 } };
  return {
    animation: false,
    backgroundColor: 'transparent',
    axisPointer: { link: [{ xAxisIndex: 'all' }] },
    tooltip: {
      trigger: 'axis',
      // The row nearest the pointer's time, from the rows themselves (the lines may be thinned).
      formatter: (params: { axisValue?: number }[]) =>
        trend_tooltip(data.timeSeconds, metrics, (Array.isArray(params) ? params : [params])[0]?.axisValue),
    },
    grid: grids.map((g) => ({ ...g, left: TREND_LEFT, right: TREND_RIGHT, ...KEEP_MARGINS })),
    xAxis: metrics.map((_, k) => ({
      type: 'value',
      gridIndex: k,
      min: 0,
      max: duration,
      name: k === lastIndex ? 's' : '',
      axisLabel: { show: k === lastIndex, color: AXIS_LABEL_COLOUR, formatter: axis_number_label },
      axisTick: { show: k === lastIndex },
      axisLine,
      splitLine: { show: true, ...FAINT_SPLIT_LINE },
    })),
    yAxis: metrics.map((m, k) => ({
      type: 'value',
      gridIndex: k,
      min: 0,
      splitNumber: 2,
      name: m.unit ? `${m.name} (${m.unit})` : m.name,
      nameLocation: 'middle',
      nameGap: 55,
      // On low plots a smaller name, so that it stays beside its own plot.
      nameTextStyle: { color: m.colour, ...(grids[0].height < 80 ? { fontSize: 11 } : {}) },
      axisLabel: {
        color: m.colour,
        formatter: m.name === 'RPM' ? (v: number) => String(Math.round(v)) : axis_number_label,
      },
      axisLine,
      splitLine: { show: true, ...FAINT_SPLIT_LINE },
    })),
    series: metrics.map((m, k) => ({
      type: 'line',
      name: m.name,
      xAxisIndex: k,
      yAxisIndex: k,
      // Long trends thinned to the lowest and highest value of each pixel column: a spike stays in sight.
      data: trend_points(data.timeSeconds, m.values, duration, columns),
      connectNulls: false,
      showSymbol: symbols,
      symbolSize: 4,
      lineStyle: { color: m.colour, width: 1.5 },
      itemStyle: { color: m.colour },
      emphasis: { disabled: true },
    })),
  };
}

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

/** A failure of the statistics job as the status bar words it, with its hint. */
export const failure_note = (error: string, hint: string | null): string =>
  `${T.job}: ${error}${hint ? ` ${hint}` : ''}`;

/** The failure of the statistics job whole, in the pane, where the status bar cuts it. */
export function StatisticsFailureNote({ error }: { error: string }): ReactNode {
  return (
    <div className="recorder-pane-note" role="alert" data-testid="recorder-pane-note">
      {failure_note(error, useStepHint(error))}
    </div>
  );
}

// The statistics job's piece of the status bar. The count keeps the width of its largest value,
// so that the bar beside it stays in place; once every block is counted the reply is on its way
// and the note says that the table is being prepared.
export function StatisticsStatus({
  job,
  preparingTable,
  noteRef,
}: {
  job: StatisticsJobOutput;
  preparingTable: string;
  /** The failure's text in the bar, to find whether the bar holds it whole. */
  noteRef?: Ref<HTMLSpanElement>;
}): ReactNode {
  const hint = useStepHint(job.error);
  if (job.showProgress) {
    const p = job.progress;
    let text = T.preparing;
    let width = text.length;
    if (p && p.total > 0 && p.completed >= p.total) text = preparingTable;
    else if (p) text = `${p.completed}/${p.total} (${Math.floor((100 * p.completed) / Math.max(1, p.total) + 0.5)}%)`;
    if (p) width = Math.max(2 * String(p.total).length + 8, preparingTable.length);
    return (
      <span className="recorder-stat-status">
        {T.job}:{' '}
        <span className="recorder-stat-count" style={{ minWidth: `${width}ch` }}>
          {text}
        </span>{' '}
        {p && p.total > 0 ? (
          <progress aria-label={T.job} max={p.total} value={p.completed} />
        ) : (
          <progress aria-label={T.job} />
        )}{' '}
        <button type="button" onClick={job.cancel}>
          {T.cancel}
        </button>
      </span>
    );
  }
  if (job.error) {
    // The text gives way (cut with an ellipsis, whole in its tooltip), the button stays whole.
    return (
      <span className="recorder-stat-status recorder-stat-failure">
        <span
          className="recorder-error"
          ref={noteRef}
          key={failure_note(job.error, hint)}
          title={failure_note(job.error, hint)}
        >
          {T.job}: {job.error} {hint && <span className="recorder-step-hint">{hint}</span>}
        </span>
        <button type="button" onClick={job.retry}>
          {T.retry}
        </button>
      </span>
    );
  }
  if (job.cancelled) {
    return (
      <span className="recorder-stat-status">
        {T.jobCancelled}{' '}
        <button type="button" onClick={job.retry}>
          {T.calculate}
        </button>
      </span>
    );
  }
  return null;
}
