// The startup file: the path the program was given, asked for once, and the read of that file
// begun as soon as the path is known (the page's first requests ask for it before the first render).

import { backend } from '../app/backend';
import { startup_mark } from '../app/startup_marks';
import { read_ahead } from './measurement_opener';
import type { OpenedFile } from './page_state';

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
