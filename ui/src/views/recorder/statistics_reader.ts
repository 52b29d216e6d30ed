// The statistics command as the page runs it: its reply taken unparsed and made into the table's
// columns by workers, started with the first request and kept (the request runs for seconds, so
// they are ready when the reply comes). A large reply's bytes are cut at row starts into pieces,
// two a worker, each copied out in a task of its own (the copies are the page's longest tasks
// here); the pieces' tables are joined here. Where the page has no workers, or the transport
// gave a value already parsed, the columns are made here.

import { invoke_raw, parse_reply, type CommandArgs } from '../../app/backend';
import { merge_statistics_tables, statistics_reply_pieces } from '../../recorder/statistics_pieces';
import { next_task } from '../../workers/next_task';
import { statistics_table_of_reply, type BlockStatisticsTable } from '../../recorder/statistics';
import type { BlockStatisticsReply } from '../../types/recorder';
import type { StatisticsWorkerJob } from '../../recorder/statistics_worker';
import { job_worker, type JobWorker } from '../../workers/job_worker';
import { STATISTICS_TEXTS } from '../../recorder/recorder_texts';

// Replies from this size on are cut into pieces.
const PIECE_MIN_BYTES = 2 << 20;
const MAX_WORKERS = 4;

type StatisticsWorker = JobWorker<StatisticsWorkerJob, BlockStatisticsTable>;
const workers: StatisticsWorker[] = [];

const worker_count = () => Math.max(1, Math.min(MAX_WORKERS, (navigator.hardwareConcurrency || 2) - 1));

function statistics_worker(k: number): StatisticsWorker | null {
  if (typeof Worker === 'undefined') return null;
  const w = (workers[k] ??= job_worker(
    () => new Worker(new URL('../../recorder/statistics_worker.ts', import.meta.url), { type: 'module' }),
    STATISTICS_TEXTS.workerFailed,
  ));
  w.prepare();
  return w;
}

export async function read_statistics_table(
  args: CommandArgs<'recorder_read_avd_statistics'>,
): Promise<BlockStatisticsTable> {
  const count = worker_count();
  const pool = Array.from({ length: count }, (_, k) => statistics_worker(k));
  const raw = await invoke_raw('recorder_read_avd_statistics', args);
  const first = pool[0];
  if (!first) return statistics_table_of_reply(parse_reply<BlockStatisticsReply>(raw));
  if (typeof raw === 'string') return first.run({ body: raw, prefix: '', suffix: '' });
  if (!(raw instanceof ArrayBuffer)) return statistics_table_of_reply(parse_reply<BlockStatisticsReply>(raw));
  const bytes = new Uint8Array(raw);
  const pieces = statistics_reply_pieces(bytes, raw.byteLength >= PIECE_MIN_BYTES ? 2 * count : 1);
  // Each piece a copy of its own (the shell's buffer cannot be handed over: the engine holds it),
  // made in a task of its own so that the page goes on between them.
  const parts: Promise<BlockStatisticsTable>[] = [];
  for (let k = 0; k < pieces.length; k++) {
    if (k > 0) await next_task();
    const { start, end, prefix, suffix } = pieces[k];
    const body = raw.slice(start, end);
    const part = (pool[k % count] ?? first).run({ body, prefix, suffix }, [body]);
    part.catch(() => {});
    parts.push(part);
  }
  if (parts.length === 1) return parts[0];
  try {
    return merge_statistics_tables(await Promise.all(parts));
  } catch {
    // Pieces that do not parse alone (a reply whose rows are not its last member): the whole.
    const body = raw.slice(0);
    return first.run({ body, prefix: '', suffix: '' }, [body]);
  }
}
