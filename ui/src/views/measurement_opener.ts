// Opening a file in the measurement viewer: the reader chosen by the file's extension (a CSV file
// is first offered to the RUCD reader), the CSV spectrum read from its reply's bytes as two lists
// and converted into a measurement, and the failure shown as the message box of the open flow.
// Only the newest open applies, its file or its failure.

import { useCallback, useRef } from 'react';
import type { Locale } from '../locales/types';
import { backend, parse_reply, type Backend, type InvokeRawCommand } from '../app/backend';
import { failure_text } from '../format/failure_text';
import { show_failure } from '../app/failure';
import { csv_measurement, open_route } from './open_routing';
import { spectrum_columns_of, spectrum_reply_columns, type SpectrumColumns } from '../format/spectrum_reply';
import type { FftCsvSpectrum } from '../types/measurement';
import type { OpenedFile } from './page_state';

/** The back end's reads of the viewer. */
export type ViewerReads = Pick<Backend, 'invoke' | 'invokeRaw'>;

/** read_fft_csv's spectrum as lists: from its reply's text where that is of the back end's own form, else parsed whole. */
async function read_csv_spectrum(path: string, invokeRaw: InvokeRawCommand): Promise<SpectrumColumns> {
  const raw = await invokeRaw('read_fft_csv', { filePath: path });
  if (typeof raw === 'string' || raw instanceof ArrayBuffer) {
    const columns = spectrum_reply_columns(
      typeof raw === 'string' ? new TextEncoder().encode(raw) : new Uint8Array(raw),
    );
    if (columns) return columns;
  }
  return spectrum_columns_of(parse_reply<FftCsvSpectrum>(raw));
}

/** Reads `path` for the viewer; rejects with the failure (a command's message as it came). */
export async function read_viewer_file(
  path: string,
  unsupportedFormat: string,
  { invoke, invokeRaw }: ViewerReads,
): Promise<OpenedFile> {
  const route = open_route(path);
  if (route.kind === 'rucd') return { kind: 'rucd', path, rucd: await invoke('read_rucd', { filePath: path }) };
  if (route.kind === 'rucd-or-csv') {
    try {
      return { kind: 'rucd', path, rucd: await invoke('read_rucd', { filePath: path }) };
    } catch {
      // not a RUCD file: read as a plain spectrum, and nothing said of the first refusal
    }
  }
  if (route.kind === 'unsupported') throw new Error(`${unsupportedFormat}: .${route.extension}`);
  if (route.kind === 'measurement' && route.command !== 'read_fft_csv') {
    return { kind: 'measurement', path, measurement: await invoke(route.command, { filePath: path }) };
  }
  return {
    kind: 'measurement',
    path,
    measurement: csv_measurement(path, await read_csv_spectrum(path, invokeRaw)),
  };
}

export interface OpenerHooks {
  /** The locale table in force, or null while none is loaded (then opening does nothing). */
  locale: () => Locale | null;
  /** Runs first, whatever comes of the open. */
  beforeOpen: () => void;
  /** Takes the opened file. */
  apply: (opened: OpenedFile) => void;
}

/** Starts reading `path` ahead of its open (the startup file, before the locale table is there);
 * none for a file that no reader takes, which the open itself refuses. */
export function read_ahead(path: string, reads: ViewerReads): Promise<OpenedFile> | undefined {
  if (open_route(path).kind === 'unsupported') return undefined;
  const read = read_viewer_file(path, '', reads);
  read.catch(() => {}); // its failure is the open's, once the open takes it
  return read;
}

/** The open flow of the page shell; the operation stays the same for the page's life. `started`
 * is the read of `path` when it has already begun (read_ahead). */
export function useMeasurementOpener(
  hooks: OpenerHooks,
): (path: string, started?: Promise<OpenedFile>) => Promise<void> {
  const latest = useRef(hooks);
  latest.current = hooks;
  const generation = useRef(0);
  return useCallback(async (path: string, started?: Promise<OpenedFile>) => {
    const t = latest.current.locale();
    if (!t) return;
    latest.current.beforeOpen();
    const mine = ++generation.current;
    try {
      const opened = await (started ?? read_viewer_file(path, t.errors.unsupportedFormat, backend()));
      if (mine === generation.current) latest.current.apply(opened);
    } catch (error) {
      if (mine !== generation.current) return;
      const context = (latest.current.locale() ?? t).errors.openFile;
      console.error(context, error);
      show_failure(context, failure_text(error));
    }
  }, []);
}
