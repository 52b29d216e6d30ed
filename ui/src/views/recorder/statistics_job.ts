// The block statistics of the whole recording, run by the back end as a cancellable job:
// started 200 ms after its parameters settle (so quick changes send nothing), with progress on a
// channel, closed (and cancelled by job id once sent) whenever its parameters change, and
// dropped replies, progress and failures of closed runs. `cancel` keeps the parameters and
// shows the cancelled state; `retry` starts the same job again with a new id.

import { useEffect, useReducer, useRef } from 'react';
import { backend, Channel, type CommandArgs } from '../../app/backend';
import { failure_text } from '../../format/failure_text';
import type { BlockStatisticsTable } from '../../recorder/statistics';
import { read_statistics_table } from './statistics_reader';
import type { Invoke, MakeChannel } from './asa';

export interface StatisticsProgress {
  completed: number;
  total: number;
}

export interface StatisticsParams {
  filePath: string;
  enabled: boolean;
  blockFrames: number;
  stepFrames: number;
  integrationFloor: number;
}

export interface StatisticsState {
  showProgress: boolean;
  data: BlockStatisticsTable | null;
  busy: boolean;
  progress: StatisticsProgress | null;
  error: string;
  cancelled: boolean;
}

interface JobRecord {
  key: string;
  data: BlockStatisticsTable | null;
  progress: StatisticsProgress | null;
  error: string;
  busy: boolean;
  cancelled: boolean;
}

export interface StatisticsDeps {
  invoke: Invoke;
  /** recorder_read_avd_statistics, its reply made into the table's columns. */
  readTable: (args: CommandArgs<'recorder_read_avd_statistics'>) => Promise<BlockStatisticsTable>;
  makeChannel: MakeChannel;
  now: () => number;
}

export const START_DELAY_MS = 200;
export const PROGRESS_DELAY_MS = 350;

// Raised before each job id is formed, for the page's whole life: ids are unique per page.
let pageJobCounter = 0;
export const next_statistics_job_id = (now: number): string => `${now}-${++pageJobCounter}`;

interface Run {
  current: boolean;
  sent: boolean;
  finished: boolean;
  jobId: string;
  timer: ReturnType<typeof setTimeout> | null;
}

export class StatisticsJob {
  private params: StatisticsParams = {
    filePath: '',
    enabled: false,
    blockFrames: 0,
    stepFrames: 0,
    integrationFloor: 0,
  };
  private attempt = 0;
  private cancelledKey: string | null = null;
  private record: JobRecord | null = null;
  private run: Run | null = null;
  private runSignature: string | null = null;
  private lastKey = '';
  private wasBusy = false;
  private busyMark = 0;
  private progressTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly deps: StatisticsDeps,
    private readonly onChange: () => void,
  ) {}

  private parameterKey(): string {
    const p = this.params;
    return JSON.stringify([p.filePath, p.blockFrames, p.stepFrames, p.integrationFloor]);
  }

  private requestKey(): string {
    return `${this.parameterKey()}:${this.attempt}`;
  }

  set(params: StatisticsParams): void {
    this.params = { ...params };
    this.reconsider();
  }

  readonly cancel = (): void => {
    this.cancelledKey = this.requestKey();
    this.reconsider();
  };

  readonly retry = (): void => {
    this.cancelledKey = null;
    this.attempt++;
    this.reconsider();
  };

  dispose(): void {
    this.closeRun();
    this.runSignature = null;
    if (this.progressTimer) clearTimeout(this.progressTimer);
    this.progressTimer = null;
  }

  snapshot(): StatisticsState {
    const { enabled } = this.params;
    const key = this.requestKey();
    let state: Omit<StatisticsState, 'showProgress'>;
    if (!enabled) state = { data: null, busy: false, progress: null, error: '', cancelled: false };
    else if (this.cancelledKey === key) state = { data: null, busy: false, progress: null, error: '', cancelled: true };
    else if (this.record?.key === key) {
      const { data, busy, progress, error, cancelled } = this.record;
      state = { data, busy, progress, error, cancelled };
    } else state = { data: null, busy: true, progress: null, error: '', cancelled: false };
    const now = this.deps.now();
    if ((state.busy && !this.wasBusy) || key !== this.lastKey) this.busyMark = now;
    this.wasBusy = state.busy;
    this.lastKey = key;
    const showProgress = state.busy && now - this.busyMark >= PROGRESS_DELAY_MS;
    if (state.busy && !showProgress && !this.progressTimer) {
      this.progressTimer = setTimeout(
        () => {
          this.progressTimer = null;
          this.changed();
        },
        Math.max(0, this.busyMark + PROGRESS_DELAY_MS - now),
      );
    }
    return { ...state, showProgress };
  }

  private reconsider(): void {
    const p = this.params;
    const key = this.requestKey();
    const signature = JSON.stringify([p.enabled, key, this.cancelledKey]);
    if (signature === this.runSignature) return;
    this.runSignature = signature;
    this.closeRun();
    if (p.enabled && p.filePath !== '' && key !== this.cancelledKey) this.beginRun(key);
    this.changed();
  }

  // Every change of state passes here, so the progress delay counts from the change itself.
  private changed(): void {
    this.snapshot();
    this.onChange();
  }

  private closeRun(): void {
    const run = this.run;
    if (!run) return;
    this.run = null;
    run.current = false;
    if (run.timer) clearTimeout(run.timer);
    run.timer = null;
    if (run.sent && !run.finished) this.deps.invoke('recorder_cancel_statistics', { jobId: run.jobId }).catch(() => {});
  }

  private beginRun(key: string): void {
    const p = { ...this.params };
    const run: Run = {
      current: true,
      sent: false,
      finished: false,
      jobId: next_statistics_job_id(Date.now()),
      timer: null,
    };
    this.run = run;
    this.record = { key, data: null, progress: null, error: '', busy: true, cancelled: false };
    const live = () => run.current && !run.finished;
    const update = (record: JobRecord) => {
      this.record = record;
      this.changed();
    };
    run.timer = setTimeout(() => {
      run.timer = null;
      if (!run.current) return;
      const channel = this.deps.makeChannel((message) => {
        if (!live() || this.record?.key !== key) return;
        update({ ...this.record, progress: message as StatisticsProgress });
      });
      run.sent = true;
      this.deps
        .readTable({
          jobId: run.jobId,
          filePath: p.filePath,
          blockFrames: p.blockFrames,
          stepFrames: p.stepFrames,
          pulsesPerRevolution: 1,
          integrationFloor: p.integrationFloor,
          progress: channel,
        })
        .then(
          (data) => {
            if (live()) update({ key, data, progress: null, error: '', busy: false, cancelled: false });
          },
          (error) => {
            if (live())
              update({ key, data: null, progress: null, error: failure_text(error), busy: false, cancelled: false });
          },
        )
        .finally(() => {
          run.finished = true;
          channel.close();
        });
    }, START_DELAY_MS);
  }
}

const page_deps: StatisticsDeps = {
  invoke: (command, args) => backend().invoke(command, args),
  readTable: read_statistics_table,
  makeChannel: (onMessage) => new Channel(onMessage),
  now: () => performance.now(),
};

export type StatisticsJobOutput = StatisticsState & { cancel: () => void; retry: () => void };

export function useStatisticsJob(params: StatisticsParams): StatisticsJobOutput {
  const [, rerender] = useReducer((x: number) => x + 1, 0);
  const job = useRef<StatisticsJob | null>(null);
  if (!job.current) job.current = new StatisticsJob(page_deps, rerender);
  const { filePath, enabled, blockFrames, stepFrames, integrationFloor } = params;
  useEffect(() => {
    job.current!.set({ filePath, enabled, blockFrames, stepFrames, integrationFloor });
  }, [filePath, enabled, blockFrames, stepFrames, integrationFloor]);
  useEffect(() => () => job.current!.dispose(), []);
  return { ...job.current.snapshot(), cancel: job.current.cancel, retry: job.current.retry };
}
