// Opening a file in the measurement viewer: the reader chosen by the file's extension (a CSV file
// is first offered to the RUCD reader), the CSV spectrum converted into a measurement, and the
// failure shown as the message box of the open flow. Only the newest open applies, its file or
// its failure.

import { useCallback, useRef } from 'react';
import type { Locale } from '../locales/types';
import { backend, type InvokeCommand } from '../app/backend';
import { failure_text } from '../format/failure_text';
import { show_failure } from '../app/failure';
import { csv_measurement, open_route } from './open_routing';
import type { OpenedFile } from './page_state';

/** Reads `path` for the viewer; rejects with the failure (a command's message as it came). */
export async function read_viewer_file(
  path: string,
  unsupportedFormat: string,
  invoke: InvokeCommand,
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
    measurement: csv_measurement(path, await invoke('read_fft_csv', { filePath: path })),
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
export function read_ahead(path: string, invoke: InvokeCommand): Promise<OpenedFile> | undefined {
  if (open_route(path).kind === 'unsupported') return undefined;
  const read = read_viewer_file(path, '', invoke);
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
      const opened = await (started ?? read_viewer_file(path, t.errors.unsupportedFormat, backend().invoke));
      if (mine === generation.current) latest.current.apply(opened);
    } catch (error) {
      if (mine !== generation.current) return;
      const context = (latest.current.locale() ?? t).errors.openFile;
      console.error(context, error);
      show_failure(context, failure_text(error));
    }
  }, []);
}
