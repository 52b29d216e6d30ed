// One ASA presentation job at a time: a fresh job id for each start, progress filtered by job id
// and non-decreasing percent, a cancel sent at most once (and only once the job has shown
// progress; a failed cancel is sent again with the next accepted message), and outcomes of a
// detached job never reported.

import { failure_text } from '../../format/failure_text';
import type { AsaPresentation, AsaProgress, AsaRequest } from '../../types/asa';

export type AsaJobState =
  | { kind: 'idle' }
  | { kind: 'running'; progress: AsaProgress | null }
  | { kind: 'cancelling'; progress: AsaProgress | null }
  | { kind: 'complete'; result: AsaPresentation }
  | { kind: 'cancelled' }
  | { kind: 'error'; error: string };

export type AsaRunner = (
  request: AsaRequest,
  jobId: string,
  onProgress: (m: AsaProgress) => void,
) => Promise<AsaPresentation>;
export type AsaCanceller = (jobId: string) => Promise<void>;

interface AsaJob {
  id: string;
  progress: AsaProgress | null;
  cancelling: boolean;
  cancelSent: boolean;
  settled: boolean;
}

export const ASA_CANCELLED = 'ASA analysis cancelled';

export class AsaJobController {
  private current: AsaJob | null = null;

  constructor(
    private readonly runner: AsaRunner,
    private readonly canceller: AsaCanceller,
    private readonly makeId: () => string,
    private readonly sink: (state: AsaJobState) => void,
  ) {}

  start(request: AsaRequest): void {
    if (this.current) return;
    const job: AsaJob = { id: this.makeId(), progress: null, cancelling: false, cancelSent: false, settled: false };
    this.current = job;
    this.sink({ kind: 'running', progress: null });
    let run: Promise<AsaPresentation>;
    try {
      run = this.runner(request, job.id, (m) => this.progress(job, m));
    } catch (e) {
      run = Promise.reject(e);
    }
    run.then(
      (result) => this.finish(job, { result }),
      (error) => this.finish(job, { error: failure_text(error) }),
    );
  }

  cancel(): void {
    const job = this.current;
    if (!job || job.cancelling) return;
    this.requestCancel(job);
    this.sink({ kind: 'cancelling', progress: job.progress });
  }

  detach(): void {
    const job = this.current;
    if (!job) return;
    this.current = null;
    this.requestCancel(job);
  }

  private progress(job: AsaJob, m: AsaProgress): void {
    if (job.settled || !m || m.jobId !== job.id) return;
    if (job.progress && m.percent < job.progress.percent) return;
    job.progress = m;
    if (job.cancelling) this.sendCancel(job);
    if (this.current === job && !job.cancelling) this.sink({ kind: 'running', progress: m });
  }

  private finish(job: AsaJob, outcome: { result: AsaPresentation } | { error: string }): void {
    if (this.current === job) {
      this.current = null;
      if ('result' in outcome)
        this.sink(job.cancelling ? { kind: 'cancelled' } : { kind: 'complete', result: outcome.result });
      else if (outcome.error === ASA_CANCELLED) this.sink({ kind: 'cancelled' });
      else this.sink({ kind: 'error', error: outcome.error });
    }
    job.settled = true;
  }

  private requestCancel(job: AsaJob): void {
    job.cancelling = true;
    this.sendCancel(job);
  }

  private sendCancel(job: AsaJob): void {
    if (!job.progress || job.cancelSent) return;
    job.cancelSent = true;
    this.canceller(job.id).catch(() => {
      job.cancelSent = false;
    });
  }
}
