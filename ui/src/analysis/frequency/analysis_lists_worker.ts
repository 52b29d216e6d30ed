// The analysis lists worker: a spectrum's list of numbers written as JSON text (its UTF-8 bytes,
// handed over) off the page's main thread. One list a job, served as every worker job is (../../workers/job_worker).

import { list_json_bytes } from './analysis_lists';
import { serve_jobs } from '../../workers/job_worker';

serve_jobs(list_json_bytes, (bytes) => [bytes.buffer]);
