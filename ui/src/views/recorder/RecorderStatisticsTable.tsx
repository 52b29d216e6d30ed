// The block statistics of the recording as a table (the Table tab): its rows built near the part
// in sight, the means, and the CSV export.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { failure_text } from '../../format/failure_text';
import { backend, save_path } from '../../app/backend';
import {
  METRICS,
  STAT_QUANTITIES,
  column_means,
  is_finite_number,
  stat_value,
  type BlockStatisticsTable,
  type ColumnMeans,
} from '../../recorder/statistics';
import { row_window, type RowWindow } from '../../recorder/row_window';
import { statistics_csv_args } from '../../recorder/statistics_csv';
import { statistics_csv_name } from '../../format/file_name';
import { nearest_index } from '../../format/sorted_search';
import type { Quantity } from '../../recorder/spectrum';
import { RECORDER_TEXTS, STATISTICS_TEXTS as T } from '../../recorder/recorder_texts';
import { JobMessage, type JobView } from './StatisticsJobMessage';

const cell = (v: number | null | undefined, decimals: number) => (is_finite_number(v) ? v.toFixed(decimals) : '—');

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
    const i = Math.max(0, nearest_index(data.startFrame, selectedStart));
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
    const i = nearest_index(data.startFrame, selectedStart);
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
