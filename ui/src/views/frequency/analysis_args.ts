// The arguments of analyze_frequency_spectrum as the UTF-8 bytes of their JSON text, as they are
// sent. The long lists of a spectrum (its frequencies and amplitudes) are written once, in workers
// off the page's main thread (each list in two halves, all four side by side), as soon as the
// panel shows the spectrum, and kept with its lists; the running speed and the settings are put
// around them for each run. The text is the one the arguments' own JSON writing gives.

import type { CommandArgs } from '../../app/backend';
import type { MeasurementChannel } from '../../types/measurement';
import { join_list_texts, list_numbers } from '../../analysis/frequency/analysis_lists';
import { job_worker, type JobWorker } from '../../workers/job_worker';

// Lists from this length on are written in the workers.
const LONG_LIST = 50_000;
// The workers, and the parts a long list is written in.
const WORKERS = 4;
const PARTS = 2;

const texts = new WeakMap<readonly (number | null)[], Promise<Uint8Array>>();
const workers: JobWorker<Float64Array, Uint8Array>[] = [];
const utf8 = (text: string) => new TextEncoder().encode(text);
let next = 0;

/** The workers in turn: the parts of a spectrum's two lists are written side by side. */
function list_worker(): JobWorker<Float64Array, Uint8Array> | null {
  if (typeof Worker === 'undefined') return null;
  const k = next++ % WORKERS;
  return (workers[k] ??= job_worker(
    () => new Worker(new URL('../../analysis/frequency/analysis_lists_worker.ts', import.meta.url), { type: 'module' }),
    'The analysis lists worker failed.',
  ));
}

/** The JSON text of a long list, written once in the workers; none for a short list, or without workers. */
function long_list_text(values: readonly (number | null)[]): Promise<Uint8Array> | null {
  if (values.length < LONG_LIST || typeof Worker === 'undefined') return null;
  let text = texts.get(values);
  if (!text) {
    const numbers = list_numbers(values);
    const step = Math.ceil(numbers.length / PARTS);
    const parts: Promise<Uint8Array>[] = [];
    for (let from = 0; from < numbers.length; from += step) {
      const part = numbers.slice(from, from + step);
      parts.push(list_worker()!.run(part, [part.buffer]));
    }
    // A worker that fails leaves the list to be written here.
    text = Promise.all(parts).then(join_list_texts, () => utf8(JSON.stringify(values)));
    texts.set(values, text);
  }
  return text;
}

const list_text = (values: readonly (number | null)[]) => long_list_text(values) ?? utf8(JSON.stringify(values));

/** Starts writing the long lists of the spectra, for the runs to come. */
export function prepare_analysis_lists(spectra: readonly MeasurementChannel[]): void {
  for (const c of spectra) {
    void long_list_text(c.x);
    void long_list_text(c.y);
  }
}

/** The arguments' JSON text in UTF-8, their members in their order. */
export async function analysis_args_json(args: CommandArgs<'analyze_frequency_spectrum'>): Promise<Uint8Array> {
  const { frequencyHz, amplitude, ...rest } = args;
  const [frequencies, amplitudes] = await Promise.all([list_text(frequencyHz), list_text(amplitude)]);
  const tail = JSON.stringify(rest).slice(1);
  const parts = [
    utf8('{"frequencyHz":'),
    frequencies,
    utf8(',"amplitude":'),
    amplitudes,
    utf8(tail === '}' ? '}' : `,${tail}`),
  ];
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}
