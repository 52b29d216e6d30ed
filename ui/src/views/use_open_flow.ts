// The open flow of the page shell: a file chosen in the header's open dialog (one filter of the
// data files) or from the recent files, and the startup file, opened once the first locale table
// is there with the read begun as the page's scripts started. Each open goes through the
// measurement opener; a failure of the dialog is shown as an open's failure.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { Locale } from '../locales/types';
import { backend } from '../app/backend';
import { failure_text } from '../format/failure_text';
import { show_failure } from '../app/failure';
import { OPEN_DIALOG_EXTENSIONS } from '../format/file_kinds';
import { startup_file, type StartupFile } from './startup_file';
import { useMeasurementOpener, type OpenerHooks } from './measurement_opener';
import type { OpenedFile } from './page_state';

export interface OpenFlow {
  /** Opens `path`; `started` is its read when that has already begun. */
  open: (path: string, started?: Promise<OpenedFile>) => Promise<void>;
  onOpenDialog: () => void;
  onOpenPath: (path: string) => void;
}

/** `locale` is the table in force, null until the first has loaded (then nothing opens). */
export function useOpenFlow(locale: Locale | null, hooks: Omit<OpenerHooks, 'locale'>): OpenFlow {
  const localeRef = useRef(locale);
  localeRef.current = locale;
  const open = useMeasurementOpener({ ...hooks, locale: () => localeRef.current });
  const onOpenPath = useCallback((path: string) => void open(path), [open]);

  const openFromDialog = useCallback(async () => {
    const t = localeRef.current;
    if (!t) return;
    try {
      const chosen = await backend().openDialog({
        multiple: false,
        filters: [{ name: t.dialogs.dataFiles, extensions: OPEN_DIALOG_EXTENSIONS }],
      });
      if (typeof chosen !== 'string') return;
      await open(chosen);
    } catch (error) {
      console.error(t.errors.openFile, error);
      show_failure(t.errors.openFile, failure_text(error));
    }
  }, [open]);
  const onOpenDialog = useCallback(() => void openFromDialog(), [openFromDialog]);

  // The startup file, asked for as the page's scripts started and read alongside the first
  // locale table; opened once.
  const [startup, setStartup] = useState<StartupFile | null>(null);
  useEffect(() => {
    startup_file().then(
      (file) => {
        if (file) setStartup(file);
      },
      (error) => console.error('Could not read startup file path:', error),
    );
  }, []);
  const localeLoaded = locale !== null;
  const startupOpened = useRef(false);
  useEffect(() => {
    if (!localeLoaded || !startup || startupOpened.current) return;
    startupOpened.current = true;
    void open(startup.path, startup.read);
  }, [localeLoaded, startup, open]);

  return { open, onOpenDialog, onOpenPath };
}
