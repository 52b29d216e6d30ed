// The page's side of the export worker: one worker, started on the first export and kept, that
// draws chart images and builds the report and the file-writing commands' arguments. A failure
// in the worker comes back as an Error with its message (the page's own failure).

import type { ExportJob, ExportReply, ExportResults } from './export_worker';

let worker: Worker | null = null;
let nextId = 1;
const pending = new Map<number, { resolve: (value: unknown) => void; reject: (error: Error) => void }>();

function fail_all(message: string): void {
  for (const p of pending.values()) p.reject(new Error(message));
  pending.clear();
}

function export_worker(): Worker {
  if (worker) return worker;
  const w = new Worker(new URL('./export_worker.ts', import.meta.url), { type: 'module' });
  w.onmessage = (e: MessageEvent<ExportReply>) => {
    const reply = e.data;
    const p = pending.get(reply.id);
    if (!p) return;
    pending.delete(reply.id);
    if (reply.ok) p.resolve(reply.result);
    else p.reject(new Error(reply.message));
  };
  // The worker could not start or has failed outside a job: its jobs fail, the next export starts a new one.
  w.onerror = (e) => {
    e.preventDefault();
    w.terminate();
    if (worker === w) worker = null;
    fail_all(e.message || 'The export worker failed.');
  };
  worker = w;
  return w;
}

export function run_export<J extends ExportJob>(job: J): Promise<ExportResults[J['kind']]> {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    try {
      export_worker().postMessage({ id, job });
    } catch (error) {
      pending.delete(id);
      reject(error instanceof Error ? error : new Error(String(error)));
    }
  });
}
