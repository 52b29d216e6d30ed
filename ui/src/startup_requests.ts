// The page's first requests, sent as its scripts start instead of after its first render: the
// startup file's path, then at once the read of that file, and the locale table of the stored
// language. The back end reads the file while the page renders its first frame.

import { backend } from './app/backend';
import { read_ahead } from './views/measurement_opener';
import type { OpenedFile } from './views/page_state';
import { load_language, page_storage } from './settings/storage';
import { LANGUAGE_CODES, load_locale } from './settings/languages';
import { startup_mark } from './app/startup_marks';

export interface StartupFile {
  path: string;
  /** The read begun as soon as the path was known (none for a file kind the viewer does not read). */
  read?: Promise<OpenedFile>;
}

let asked: Promise<StartupFile | null> | null = null;

/** The startup file, asked for once in the page's life: null when the program was given none. */
export function startup_file(): Promise<StartupFile | null> {
  asked ??= backend()
    .invoke('get_startup_file_path', {})
    .then((path) => {
      startup_mark('startup-file');
      return typeof path === 'string' && path !== '' ? { path, read: read_ahead(path, backend()) } : null;
    });
  return asked;
}

/** Sends the first requests; their failures are told where they are taken. */
export function begin_startup_requests(): void {
  startup_file().catch(() => {});
  // The module of the table, loaded ahead: the interface preferences take the same module.
  load_locale(load_language(page_storage(), LANGUAGE_CODES)).catch(() => {});
}
