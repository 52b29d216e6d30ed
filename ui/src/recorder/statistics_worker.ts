// The statistics worker: a statistics reply's JSON text (or its UTF-8 bytes) made into the
// table's columns off the page's main thread, so that the page never holds an object per row.
// One reply a message ({id, body}); the answer is {id, ok: true, table}, its buffers handed over,
// or {id, ok: false, message}.

import { statistics_table_buffers, statistics_table_of_reply, type BlockStatisticsReply, type BlockStatisticsTable } from './statistics';

export type StatisticsWorkerJob = { id: number; body: string | ArrayBuffer };
export type StatisticsWorkerReply = { id: number; ok: true; table: BlockStatisticsTable } | { id: number; ok: false; message: string };

const scope = self as unknown as { onmessage: (e: MessageEvent<StatisticsWorkerJob>) => void; postMessage(m: unknown, transfer?: Transferable[]): void };

scope.onmessage = (e) => {
  const { id, body } = e.data;
  let table: BlockStatisticsTable;
  try {
    const text = typeof body === 'string' ? body : new TextDecoder().decode(body);
    table = statistics_table_of_reply(JSON.parse(text) as BlockStatisticsReply);
  } catch (error) {
    scope.postMessage({ id, ok: false, message: error instanceof Error ? error.message : String(error) } satisfies StatisticsWorkerReply);
    return;
  }
  scope.postMessage({ id, ok: true, table } satisfies StatisticsWorkerReply, statistics_table_buffers(table));
};
