// Opening a file in the measurement viewer: the reader chosen by the file's extension (a CSV file
// is first offered to the RUCD reader), the CSV spectrum converted into a measurement, and the
// failure shown as the message box of the open flow. Only the newest open applies, its file or
// its failure.

import { useCallback, useRef } from 'react';
import type { InvokeCommand } from '../shell';
import type { Locale } from '../locales/types';
import { backend, failure_text } from './backend';
import { show_failure } from './failure';
import { csv_measurement, open_route } from './open_routing';
import type { OpenedFile } from './page_state';

/** Reads `path` for the viewer; rejects with the failure (a command's message as it came). */
export async function read_viewer_file(path: string, unsupportedFormat: string, invoke: InvokeCommand): Promise<OpenedFile> {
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
  return { kind: 'measurement', path, measurement: csv_measurement(path, await invoke('read_fft_csv', { filePath: path })) };
}

export interface OpenerHooks {
  /** The locale table in force, or null while none is loaded (then opening does nothing). */
  locale: () => Locale | null;
  /** Runs first, whatever comes of the open. */
  beforeOpen: () => void;
  /** Takes the opened file. */
  apply: (opened: OpenedFile) => void;
}

/** The open flow of the page shell; the operation stays the same for the page's life. */
export function useMeasurementOpener(hooks: OpenerHooks): (path: string) => Promise<void> {
  const latest = useRef(hooks);
  latest.current = hooks;
  const generation = useRef(0);
  return useCallback(async (path: string) => {
    const t = latest.current.locale();
    if (!t) return;
    latest.current.beforeOpen();
    const mine = ++generation.current;
    try {
      const opened = await read_viewer_file(path, t.errors.unsupportedFormat, backend().invoke);
      if (mine === generation.current) latest.current.apply(opened);
    } catch (error) {
      if (mine !== generation.current) return;
      const context = (latest.current.locale() ?? t).errors.openFile;
      console.error(context, error);
      show_failure(context, failure_text(error));
    }
  }, []);
}
