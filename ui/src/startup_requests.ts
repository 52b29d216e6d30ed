// The page's first requests, sent as its scripts start instead of after its first render: the
// startup file's path, then at once the read of that file, and the locale table of the stored
// language. The back end reads the file while the page renders its first frame.

import { startup_file } from './views/startup_file';
import { load_language, page_storage } from './settings/storage';
import { LANGUAGE_CODES, load_locale } from './settings/languages';

/** Sends the first requests; their failures are told where they are taken. */
export function begin_startup_requests(): void {
  startup_file().catch(() => {});
  // The module of the table, loaded ahead: the interface preferences take the same module.
  load_locale(load_language(page_storage(), LANGUAGE_CODES)).catch(() => {});
}
