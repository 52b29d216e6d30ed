import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { StatisticsJob, type StatisticsParams } from './statistics_job';

const PARAMS: StatisticsParams = {
  filePath: '/r.wav',
  enabled: true,
  blockFrames: 4096,
  stepFrames: 2048,
  integrationFloor: 0,
};
const TABLE = { hasTacho: false, channelLabels: ['x'], rows: [] };

// A job over a stand-in back end whose calls the test settles by hand.
function harness() {
  const calls: {
    cmd: string;
    args: Record<string, unknown>;
    resolve: (v: unknown) => void;
    reject: (e: unknown) => void;
    progress?: (m: unknown) => void;
  }[] = [];
  let lastChannel: ((m: unknown) => void) | undefined;
  const invoke = <T>(cmd: string, args: Record<string, unknown>) =>
    new Promise<T>((resolve, reject) =>
      calls.push({ cmd, args, resolve: resolve as (v: unknown) => void, reject, progress: lastChannel }),
    );
  const job = new StatisticsJob(
    {
      invoke,
      readTable: (args) => invoke('recorder_read_avd_statistics', args),
      makeChannel: (onMessage) => {
        lastChannel = onMessage;
        return { close() {} };
      },
      now: () => Date.now(),
    },
    () => {},
  );
  const reads = () => calls.filter((c) => c.cmd === 'recorder_read_avd_statistics');
  const cancels = () => calls.filter((c) => c.cmd === 'recorder_cancel_statistics').map((c) => c.args.jobId);
  return { job, calls, reads, cancels };
}

describe('StatisticsJob', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('sends one command for two changes within 200 ms, shows progress after 350 ms, then the table', async () => {
    const h = harness();
    h.job.set(PARAMS);
    vi.advanceTimersByTime(100);
    h.job.set({ ...PARAMS, stepFrames: 1024 });
    vi.advanceTimersByTime(199);
    expect(h.reads()).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(h.reads()).toHaveLength(1);
    const read = h.reads()[0];
    expect(read.args).toMatchObject({
      filePath: '/r.wav',
      blockFrames: 4096,
      stepFrames: 1024,
      pulsesPerRevolution: 1,
      integrationFloor: 0,
    });
    expect(read.args.jobId).toMatch(/^\d+-\d+$/);
    expect(h.job.snapshot()).toMatchObject({ busy: true, showProgress: false, progress: null });
    vi.advanceTimersByTime(150);
    read.progress!({ completed: 3, total: 10 });
    expect(h.job.snapshot()).toMatchObject({ busy: true, showProgress: true, progress: { completed: 3, total: 10 } });
    read.resolve(TABLE);
    await vi.runAllTimersAsync();
    expect(h.job.snapshot()).toEqual({
      showProgress: false,
      data: TABLE,
      busy: false,
      progress: null,
      error: '',
      cancelled: false,
    });
    expect(h.cancels()).toEqual([]);
  });

  it('cancels a sent job when its parameters change and drops its late reply', async () => {
    const h = harness();
    h.job.set(PARAMS);
    vi.advanceTimersByTime(1000);
    const first = h.reads()[0];
    h.job.set({ ...PARAMS, integrationFloor: 5 });
    expect(h.cancels()).toEqual([first.args.jobId]);
    first.reject('Statistics cancelled');
    first.progress!({ completed: 9, total: 10 });
    await vi.advanceTimersByTimeAsync(200);
    const second = h.reads()[1];
    expect(second.args.jobId).not.toBe(first.args.jobId);
    expect(h.job.snapshot()).toMatchObject({ busy: true, error: '', progress: null });
    second.reject('Too many blocks/sample operations for one table; increase step or reduce recording length');
    await vi.runAllTimersAsync();
    expect(h.job.snapshot()).toMatchObject({
      busy: false,
      error: 'Too many blocks/sample operations for one table; increase step or reduce recording length',
    });
  });

  it('cancels during the delay without a command; retry starts the same job with a new id', async () => {
    const h = harness();
    h.job.set(PARAMS);
    vi.advanceTimersByTime(50);
    h.job.cancel();
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.calls).toHaveLength(0);
    expect(h.job.snapshot()).toMatchObject({ cancelled: true, busy: false });
    h.job.retry();
    await vi.advanceTimersByTimeAsync(200);
    expect(h.reads()).toHaveLength(1);
    h.job.cancel();
    expect(h.cancels()).toEqual([h.reads()[0].args.jobId]);
    expect(h.job.snapshot()).toMatchObject({ cancelled: true, busy: false });
  });

  it('is idle when not enabled and does not restart for the same parameters', async () => {
    const h = harness();
    h.job.set({ ...PARAMS, enabled: false });
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.calls).toHaveLength(0);
    expect(h.job.snapshot()).toEqual({
      showProgress: false,
      data: null,
      busy: false,
      progress: null,
      error: '',
      cancelled: false,
    });
    h.job.set(PARAMS);
    h.job.set({ ...PARAMS });
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.reads()).toHaveLength(1);
  });
});
