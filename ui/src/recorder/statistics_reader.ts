// The statistics command as the page runs it: its reply taken unparsed and made into the table's
// columns by one worker, started with the first request and kept (the request runs for seconds,
// so the worker is ready when the reply comes). Where the page has no workers, or the transport
// gave a value already parsed, the columns are made here.

import { invoke_raw, parse_reply, type CommandArgs } from '../shell';
import { statistics_table_of_reply, type BlockStatisticsReply, type BlockStatisticsTable } from './statistics';
import type { StatisticsWorkerJob, StatisticsWorkerReply } from './statistics_worker';

let worker: Worker | null = null;
let nextId = 1;
const pending = new Map<number, { resolve: (t: BlockStatisticsTable) => void; reject: (message: string) => void }>();

function statistics_worker(): Worker | null {
  if (worker || typeof Worker === 'undefined') return worker;
  const w = new Worker(new URL('./statistics_worker.ts', import.meta.url), { type: 'module' });
  w.onmessage = (e: MessageEvent<StatisticsWorkerReply>) => {
    const reply = e.data;
    const p = pending.get(reply.id);
    if (!p) return;
    pending.delete(reply.id);
    if (reply.ok) p.resolve(reply.table);
    else p.reject(reply.message);
  };
  // The worker could not start or has failed: its replies fail, the next request starts a new one.
  w.onerror = (e) => {
    e.preventDefault();
    w.terminate();
    if (worker === w) worker = null;
    for (const p of pending.values()) p.reject(e.message || 'The statistics worker failed.');
    pending.clear();
  };
  worker = w;
  return w;
}

export async function read_statistics_table(args: CommandArgs<'recorder_read_avd_statistics'>): Promise<BlockStatisticsTable> {
  const w = statistics_worker();
  const raw = await invoke_raw('recorder_read_avd_statistics', args);
  if (!w || (typeof raw !== 'string' && !(raw instanceof ArrayBuffer))) {
    return statistics_table_of_reply(parse_reply<BlockStatisticsReply>(raw));
  }
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    const job: StatisticsWorkerJob = { id, body: raw };
    try {
      w.postMessage(job, raw instanceof ArrayBuffer ? [raw] : []);
    } catch {
      // The shell's buffer cannot be handed over (the engine holds it): it goes as a copy.
      w.postMessage(job);
    }
  });
}
