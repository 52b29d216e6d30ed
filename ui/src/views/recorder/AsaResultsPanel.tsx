// The ASA results panel under the spectrum in the ASA mode: runs the analysis of the whole
// recording with progress and cancel, and lists the selected channel's spectral groups; picking
// a group marks its member peaks on the spectrum.

import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { AsaPresentationGroup, AsaRequest } from '../../types/asa';
import {
  cancel_asa,
  next_sort,
  request_asa_presentation,
  sort_asa_rows,
  type AsaGroupSelection,
  type AsaRow,
  type AsaSort,
  type AsaSortColumn,
} from './asa';
import { AsaJobController, type AsaJobState } from './asa_controller';
import { AsaHelpPanel } from './AsaHelpPanel';
import { StepHint } from './StepHint';
import { ASA_TEXTS as T, RECORDER_TEXTS } from '../../recorder/recorder_texts';

const num = (v: number | null | undefined, decimals: number) =>
  typeof v === 'number' && Number.isFinite(v) ? v.toFixed(decimals) : '—';

const SORT_TITLES: Record<AsaSortColumn, string> = {
  referenceFrequencyHz: T.sortByReference,
  groupEnergyPercent: T.sortByEnergy,
};

function SortHeading({
  column,
  label,
  sort,
  onSort,
}: {
  column: AsaSortColumn;
  label: string;
  sort: AsaSort;
  onSort: (c: AsaSortColumn) => void;
}): ReactNode {
  const direction = sort?.column === column ? sort.direction : null;
  return (
    <th aria-sort={direction === 'asc' ? 'ascending' : direction === 'desc' ? 'descending' : 'none'}>
      <button type="button" className="asa-sort-button" title={SORT_TITLES[column]} onClick={() => onSort(column)}>
        {label}
        <span aria-hidden="true">{direction === 'asc' ? '▲' : direction === 'desc' ? '▼' : '↕'}</span>
      </button>
    </th>
  );
}

export function AsaResultsPanel(props: {
  request: AsaRequest;
  selectedChannel: number;
  onSelectGroup: (selection: AsaGroupSelection | null) => void;
}): ReactNode {
  const [state, setState] = useState<AsaJobState>({ kind: 'idle' });
  const [selectedKey, setSelectedKey] = useState<string | null>(null);
  const [showRelated, setShowRelated] = useState(true);
  const [helpOpen, setHelpOpen] = useState(false);
  const [sort, setSort] = useState<AsaSort>(null);
  const controller = useRef<AsaJobController | null>(null);
  if (!controller.current) {
    controller.current = new AsaJobController(
      (request, id, onProgress) => request_asa_presentation(request, id, onProgress),
      (id) => cancel_asa(id),
      () => crypto.randomUUID(),
      setState,
    );
  }
  useEffect(() => {
    const c = controller.current!;
    return () => c.detach();
  }, []);

  const busy = state.kind === 'running' || state.kind === 'cancelling';
  const analyze = () => {
    setSelectedKey(null);
    props.onSelectGroup(null);
    controller.current!.start(props.request);
  };

  const result = state.kind === 'complete' ? state.result : null;
  const entry = result?.channels.find((c) => c.channelIndex === props.selectedChannel) ?? null;
  const rows = useMemo(() => {
    if (!entry) return [];
    const list: AsaRow[] = entry.independent.map((group) => ({ kind: 'independent' as const, group }));
    if (showRelated) for (const group of entry.related) list.push({ kind: 'related', group });
    return sort_asa_rows(list, sort);
  }, [entry, showRelated, sort]);

  const pick = (channelIndex: number, group: AsaPresentationGroup) => {
    const key = `${channelIndex}:${group.id}`;
    if (selectedKey === key) {
      setSelectedKey(null);
      props.onSelectGroup(null);
      return;
    }
    setSelectedKey(key);
    props.onSelectGroup({ channelIndex, group, frequenciesHz: group.memberPeaks.map((p) => p.frequencyHz) });
  };

  const progress = busy ? state.progress : null;
  const percent = progress?.percent ?? 0;
  const stageLabel = progress ? (T.stages[progress.stage] ?? '') : T.stages.spectra;

  return (
    <div className="asa-results" data-testid="asa-results">
      <div className="asa-results-toolbar">
        <strong>{T.title}</strong>
        <button type="button" disabled={busy} onClick={analyze}>
          {T.analyze}
        </button>
        {busy && (
          <button type="button" disabled={state.kind === 'cancelling'} onClick={() => controller.current!.cancel()}>
            {state.kind === 'cancelling' ? T.cancelling : T.cancel}
          </button>
        )}
        <label>
          <input type="checkbox" checked={showRelated} onChange={(e) => setShowRelated(e.target.checked)} /> {T.related}
        </label>
        <button
          type="button"
          className={`asa-info-button${helpOpen ? ' is-active' : ''}`}
          aria-label={T.help}
          title={T.helpTitle}
          aria-expanded={helpOpen}
          aria-controls="asa-help-panel"
          onClick={() => setHelpOpen((o) => !o)}
        >
          i
        </button>
        {/* The run's progress and outcome at the end of the toolbar's row, or on a row of their own
            when it is full: the results keep the height below. */}
        {busy && (
          <div className="asa-progress">
            <progress max={100} value={percent} aria-label={T.progress} />
            <span>{T.stageProgress(stageLabel, percent, progress?.blocks)}</span>
          </div>
        )}
        {state.kind === 'complete' && <div className="asa-results-message">{T.complete}</div>}
        {state.kind === 'cancelled' && <div className="asa-results-message">{T.cancelled}</div>}
        {state.kind === 'error' && (
          <div className="asa-results-message" role="alert">
            {state.error} <StepHint error={state.error} />
          </div>
        )}
        {result && !entry && <div className="asa-results-message">{T.noChannelResults}</div>}
      </div>
      {entry && (
        <div className="asa-channel-results">
          <div className="asa-channel-summary">
            <span>{RECORDER_TEXTS.channel(entry.channelIndex + 1)}</span>
            <span>{T.independentCount(entry.independentCount)}</span>
            <span>{T.relatedCount(entry.relatedCount)}</span>
            <span>{T.coverage(num(entry.independentCoveragePercent, 2))}</span>
            <span>{T.uncoveredGrouped(num(entry.uncoveredGroupedEnergyPercent, 2))}</span>
            <span>{T.flags(entry.flaggedGroupCount)}</span>
          </div>
          <div className="asa-results-table-scroll">
            <table>
              <thead>
                <tr>
                  <th>{T.columns.group}</th>
                  <th>{T.columns.class}</th>
                  <SortHeading
                    column="referenceFrequencyHz"
                    label={T.columns.reference}
                    sort={sort}
                    onSort={(c) => setSort((s) => next_sort(s, c))}
                  />
                  <th>{T.columns.peaks}</th>
                  <SortHeading
                    column="groupEnergyPercent"
                    label={T.columns.energy}
                    sort={sort}
                    onSort={(c) => setSort((s) => next_sort(s, c))}
                  />
                  <th>{T.columns.score}</th>
                  <th>{T.columns.flag}</th>
                </tr>
              </thead>
              <tbody>
                {rows.map(({ kind, group }) => {
                  const key = `${entry.channelIndex}:${group.id}`;
                  return (
                    <tr key={`${kind}-${group.id}`} className={selectedKey === key ? 'asa-result-selected' : undefined}>
                      <td>
                        <button type="button" onClick={() => pick(entry.channelIndex, group)}>
                          {group.id}
                        </button>
                      </td>
                      <td>{group.class}</td>
                      <td>{num(group.referenceFrequencyHz, 3)}</td>
                      <td>{num(group.memberCount, 0)}</td>
                      <td>{num(group.groupEnergyPercent, 2)}</td>
                      <td>{num(kind === 'related' ? group.reviewInterestScore : group.priorityScore, 2)}</td>
                      <td>{group.significantUncoveredEnergy ? '!' : ''}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </div>
      )}
      {helpOpen && <AsaHelpPanel onClose={() => setHelpOpen(false)} />}
    </div>
  );
}
