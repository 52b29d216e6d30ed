// The statistics worker: a piece of a statistics reply (its JSON text, or its UTF-8 bytes with a
// text before and after them) made into the table's columns off the page's main thread, so that
// the page never holds an object per row. One piece a message ({id, body, prefix, suffix}); the
// answer is {id, ok: true, table}, its buffers handed over, or {id, ok: false, message}.

import { statistics_table_buffers, statistics_table_of_piece, type BlockStatisticsTable } from './statistics';

export type StatisticsWorkerJob = { id: number; body: string | ArrayBuffer; prefix: string; suffix: string };
export type StatisticsWorkerReply = { id: number; ok: true; table: BlockStatisticsTable } | { id: number; ok: false; message: string };

const scope = self as unknown as { onmessage: (e: MessageEvent<StatisticsWorkerJob>) => void; postMessage(m: unknown, transfer?: Transferable[]): void };

scope.onmessage = (e) => {
  const { id, body, prefix, suffix } = e.data;
  let table: BlockStatisticsTable;
  try {
    const text = typeof body === 'string' ? body : new TextDecoder().decode(body);
    table = statistics_table_of_piece(JSON.parse(prefix + text + suffix));
  } catch (error) {
    scope.postMessage({ id, ok: false, message: error instanceof Error ? error.message : String(error) } satisfies StatisticsWorkerReply);
    return;
  }
  scope.postMessage({ id, ok: true, table } satisfies StatisticsWorkerReply, statistics_table_buffers(table));
};
