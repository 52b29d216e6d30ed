import { describe, expect, it } from 'vitest';
import { job_worker, type JobMessage, type JobReply } from './job_worker';

// A worker stand-in that answers through the test.
class FakeWorker {
  onmessage: ((e: { data: JobReply<number> }) => void) | null = null;
  onerror: ((e: { message: string; preventDefault: () => void }) => void) | null = null;
  posted: JobMessage<number>[] = [];
  terminated = false;
  postMessage(m: JobMessage<number>) {
    this.posted.push(m);
  }
  terminate() {
    this.terminated = true;
  }
}

function setup() {
  const started: FakeWorker[] = [];
  const w = job_worker<number, number>(() => {
    const f = new FakeWorker();
    started.push(f);
    return f as unknown as Worker;
  }, 'The worker failed.');
  return { w, started };
}

describe('job worker', () => {
  it('answers each job by its id, failures with their message text', async () => {
    const { w, started } = setup();
    const a = w.run(10);
    const b = w.run(20);
    expect(started).toHaveLength(1);
    const [ma, mb] = started[0].posted;
    expect([ma.job, mb.job]).toEqual([10, 20]);
    started[0].onmessage!({ data: { id: mb.id, ok: false, message: 'bad piece' } });
    started[0].onmessage!({ data: { id: ma.id, ok: true, result: 11 } });
    await expect(a).resolves.toBe(11);
    await expect(b).rejects.toBe('bad piece');
  });

  it('fails the open jobs when the worker fails, and starts a new one for the next job', async () => {
    const { w, started } = setup();
    w.prepare();
    expect(started).toHaveLength(1);
    const open = w.run(1);
    started[0].onerror!({ message: '', preventDefault: () => {} });
    await expect(open).rejects.toBe('The worker failed.');
    expect(started[0].terminated).toBe(true);
    void w.run(2).catch(() => {});
    expect(started).toHaveLength(2);
    expect(started[1].posted.map((m) => m.job)).toEqual([2]);
  });
});
