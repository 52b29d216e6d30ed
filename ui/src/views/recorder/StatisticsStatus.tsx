// The statistics job in the status bar, and its failure whole in the pane where the bar cuts it.

import type { ReactNode, Ref } from 'react';
import { STATISTICS_TEXTS as T } from '../../recorder/recorder_texts';
import type { StatisticsJobOutput } from './statistics_job';
import { useStepHint } from './StepHint';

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
