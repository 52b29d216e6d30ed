// The interface's own preferences as page state: the language with its locale table (the previous
// table stays until the new one has arrived; a table that cannot be loaded brings the page back
// to Bulgarian), the theme mode and the resolved theme (following the system's dark preference),
// and the list of recent files. Each is stored in local storage as it changes.

import { useCallback, useEffect, useMemo, useState } from 'react';
import type { Locale } from '../locales/types';
import type { LanguageCode, ResolvedTheme, ThemeMode } from '../types/measurement';
import {
  KEYS,
  add_recent_file,
  load_language,
  load_recent_files,
  load_theme_mode,
  store_recent_files,
  write_text,
  type RecentFileEntry,
  type TextStorage,
} from '../settings/storage';
import { resolve_theme } from '../settings/theme';
import { LANGUAGE_CODES, load_locale } from '../settings/languages';
import { startup_mark } from '../app/startup_marks';

function useSystemDark(): boolean {
  const query = useMemo(
    () => (typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-color-scheme: dark)') : null),
    [],
  );
  const [dark, setDark] = useState(() => query?.matches ?? false);
  useEffect(() => {
    if (!query) return;
    const listener = (e: MediaQueryListEvent) => setDark(e.matches);
    query.addEventListener('change', listener);
    return () => query.removeEventListener('change', listener);
  }, [query]);
  return dark;
}

export interface InterfacePreferences {
  language: LanguageCode;
  setLanguage: (code: LanguageCode) => void;
  /** The texts of the language; null until the first table has loaded. */
  locale: Locale | null;
  themeMode: ThemeMode;
  setThemeMode: (mode: ThemeMode) => void;
  resolvedTheme: ResolvedTheme;
}

export function useInterfacePreferences(storage: TextStorage | null): InterfacePreferences {
  const [language, setLanguage] = useState<LanguageCode>(() => load_language(storage, LANGUAGE_CODES));
  const [locale, setLocale] = useState<Locale | null>(null);
  const [themeMode, setThemeMode] = useState<ThemeMode>(() => load_theme_mode(storage));
  const resolvedTheme = resolve_theme(themeMode, useSystemDark());

  useEffect(() => {
    document.documentElement.setAttribute('data-theme', resolvedTheme);
    write_text(storage, KEYS.themeMode, themeMode);
  }, [themeMode, resolvedTheme, storage]);

  useEffect(() => {
    document.documentElement.setAttribute('lang', language);
    write_text(storage, KEYS.language, language);
    let current = true;
    load_locale(language).then(
      (table) => {
        startup_mark('locale');
        if (current) setLocale(table);
      },
      (error) => {
        console.error('Failed to load interface language:', error);
        if (current && language !== 'bg') setLanguage('bg');
      },
    );
    return () => {
      current = false;
    };
  }, [language, storage]);

  return { language, setLanguage, locale, themeMode, setThemeMode, resolvedTheme };
}

/** The recent files: added to by each successful open, cleared by the user; stored as they change. */
export function useRecentFiles(storage: TextStorage | null): [RecentFileEntry[], (path: string) => void, () => void] {
  const [files, setFiles] = useState<RecentFileEntry[]>(() => load_recent_files(storage));
  const add = useCallback(
    (path: string) =>
      setFiles((list) => {
        const next = add_recent_file(list, path, Date.now());
        store_recent_files(storage, next);
        return next;
      }),
    [storage],
  );
  const clear = useCallback(() => {
    setFiles([]);
    store_recent_files(storage, []);
  }, [storage]);
  return [files, add, clear];
}
