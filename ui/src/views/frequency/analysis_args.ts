// The arguments of analyze_frequency_spectrum as JSON text. The long lists of a spectrum (its
// frequencies and amplitudes) are written once, in workers off the page's main thread (one a list,
// side by side), as soon as the panel shows the spectrum, and kept with its lists; the running
// speed and the settings are put around them for each run. The text is the one the arguments'
// own JSON writing gives.

import type { CommandArgs } from '../../app/backend';
import type { MeasurementChannel } from '../../types/measurement';
import { list_numbers } from '../../analysis/frequency/analysis_lists';
import { job_worker, type JobWorker } from '../../workers/job_worker';

// Lists from this length on are written in the worker.
const LONG_LIST = 50_000;

const texts = new WeakMap<readonly (number | null)[], Promise<string>>();
const workers: JobWorker<Float64Array, string>[] = [];
let next = 0;

/** One of two workers, in turn: a spectrum's two lists are written side by side. */
function list_worker(): JobWorker<Float64Array, string> | null {
  if (typeof Worker === 'undefined') return null;
  const k = next++ % 2;
  return (workers[k] ??= job_worker(
    () => new Worker(new URL('../../analysis/frequency/analysis_lists_worker.ts', import.meta.url), { type: 'module' }),
    'The analysis lists worker failed.',
  ));
}

/** The JSON text of a long list, written once in the worker; none for a short list, or without workers. */
function long_list_text(values: readonly (number | null)[]): Promise<string> | null {
  if (values.length < LONG_LIST) return null;
  let text = texts.get(values);
  if (!text) {
    const w = list_worker();
    if (!w) return null;
    const numbers = list_numbers(values);
    // A worker that fails leaves the list to be written here.
    text = w.run(numbers, [numbers.buffer]).catch(() => JSON.stringify(values));
    texts.set(values, text);
  }
  return text;
}

const list_text = (values: readonly (number | null)[]) => long_list_text(values) ?? JSON.stringify(values);

/** Starts writing the long lists of the spectra, for the runs to come. */
export function prepare_analysis_lists(spectra: readonly MeasurementChannel[]): void {
  for (const c of spectra) {
    void long_list_text(c.x);
    void long_list_text(c.y);
  }
}

/** The arguments' JSON text, their members in their order. */
export async function analysis_args_json(args: CommandArgs<'analyze_frequency_spectrum'>): Promise<string> {
  const { frequencyHz, amplitude, ...rest } = args;
  const [frequencies, amplitudes] = await Promise.all([list_text(frequencyHz), list_text(amplitude)]);
  const tail = JSON.stringify(rest).slice(1);
  return `{"frequencyHz":${frequencies},"amplitude":${amplitudes}${tail === '}' ? '' : ','}${tail}`;
}
