// Jobs run in a worker: each message {id, job}, each answer {id, ok: true, result} (its buffers
// handed over) or {id, ok: false, message}. The page's side starts its worker on the first job
// (or when asked to) and keeps it; a worker that cannot start or fails outside a job fails its
// open jobs with its message (a text), and the next job starts a new one.

import { failure_message } from '../format/failure_text';

export type JobMessage<J> = { id: number; job: J };
export type JobReply<R> = { id: number; ok: true; result: R } | { id: number; ok: false; message: string };

export interface JobWorker<J, R> {
  /** The job's result; fails with the worker's message text, or with what posting it threw. */
  run(job: J, transfer?: Transferable[]): Promise<R>;
  /** Starts the worker now, so that it is ready for a job that comes later. */
  prepare(): void;
}

/** A worker of `start`'s, started on the first job; `failed` is the message of a failure that has none. */
export function job_worker<J, R>(start: () => Worker, failed: string): JobWorker<J, R> {
  let worker: Worker | null = null;
  let nextId = 1;
  const pending = new Map<number, { resolve: (result: R) => void; reject: (message: string) => void }>();

  const current = (): Worker => {
    if (worker) return worker;
    const w = start();
    w.onmessage = (e: MessageEvent<JobReply<R>>) => {
      const reply = e.data;
      const p = pending.get(reply.id);
      if (!p) return;
      pending.delete(reply.id);
      if (reply.ok) p.resolve(reply.result);
      else p.reject(reply.message);
    };
    w.onerror = (e) => {
      e.preventDefault();
      w.terminate();
      if (worker === w) worker = null;
      const open = [...pending.values()];
      pending.clear();
      for (const p of open) p.reject(e.message || failed);
    };
    worker = w;
    return w;
  };

  return {
    prepare() {
      current();
    },
    run(job, transfer = []) {
      const id = nextId++;
      return new Promise<R>((resolve, reject) => {
        pending.set(id, { resolve, reject });
        try {
          current().postMessage({ id, job } satisfies JobMessage<J>, transfer);
        } catch (error) {
          pending.delete(id);
          reject(error);
        }
      });
    },
  };
}

/** The worker's side: answers every job with `run`'s result, handing over `transfer(result)`. */
export function serve_jobs<J, R>(
  run: (job: J) => R | Promise<R>,
  transfer: (result: R) => Transferable[] = () => [],
): void {
  const scope = self as unknown as {
    onmessage: ((e: MessageEvent<JobMessage<J>>) => void) | null;
    postMessage(message: JobReply<R>, transfer?: Transferable[]): void;
  };
  scope.onmessage = (e) => {
    const { id, job } = e.data;
    new Promise<R>((resolve) => resolve(run(job))).then(
      (result) => scope.postMessage({ id, ok: true, result }, transfer(result)),
      (error: unknown) => scope.postMessage({ id, ok: false, message: failure_message(error) }),
    );
  };
}
