// The statistics worker: a piece of a statistics reply (its JSON text, or its UTF-8 bytes with a
// text before and after them) made into the table's columns off the page's main thread, so that
// the page never holds an object per row. One piece a job, served as every worker job is
// (../workers/job_worker); the table's buffers are handed over.

import { statistics_table_buffers, type BlockStatisticsTable } from './statistics';
import { statistics_table_of_piece } from './statistics_pieces';
import { serve_jobs } from '../workers/job_worker';

export type StatisticsWorkerJob = { body: string | ArrayBuffer; prefix: string; suffix: string };

serve_jobs(({ body, prefix, suffix }: StatisticsWorkerJob): BlockStatisticsTable => {
  const text = typeof body === 'string' ? body : new TextDecoder().decode(body);
  return statistics_table_of_piece(JSON.parse(prefix + text + suffix));
}, statistics_table_buffers);
