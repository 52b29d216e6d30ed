// The page's side of the export worker: one worker, started on the first export and kept, that
// draws chart images and builds the report and the file-writing commands' arguments. A failure
// in the worker comes back as an Error with its message (the page's own failure).

import type { ExportJob, ExportResults } from './export_worker';
import { job_worker } from '../workers/job_worker';

const worker = job_worker<ExportJob, unknown>(
  () => new Worker(new URL('./export_worker.ts', import.meta.url), { type: 'module' }),
  'The export worker failed.',
);

export function run_export<J extends ExportJob>(job: J): Promise<ExportResults[J['kind']]> {
  return worker.run(job).then(
    (result) => result as ExportResults[J['kind']],
    (error: unknown) => {
      throw error instanceof Error ? error : new Error(String(error));
    },
  );
}
