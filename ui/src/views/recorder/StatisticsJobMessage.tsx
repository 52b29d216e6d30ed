// What the statistics' table and trend show while there is no result: the job's failure, its
// cancel, or that it is calculating.

import type { ReactNode } from 'react';
import type { BlockStatisticsTable } from '../../recorder/statistics';
import { STATISTICS_TEXTS as T } from '../../recorder/recorder_texts';
import { StepHint } from './StepHint';

export interface JobView {
  data: BlockStatisticsTable | null;
  error: string;
  cancelled: boolean;
  onRetry: () => void;
}

// The texts shown instead of the table or the trend while there is no result.
export function JobMessage({ error, cancelled, onRetry }: Omit<JobView, 'data'>): ReactNode {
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
