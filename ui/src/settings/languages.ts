// The language table (the order of the language menu) and the loading of locale tables, each
// a module of its own loaded on first use.

import type { LanguageCode } from '../types/measurement';
import type { Locale } from '../locales/types';

export interface LanguageEntry {
  code: LanguageCode;
  shortLabel: string;
  nativeName: string;
  load: () => Promise<{ default: Locale }>;
}

export const LANGUAGES: readonly LanguageEntry[] = [
  { code: 'bg', shortLabel: 'BG', nativeName: 'Български', load: () => import('../locales/bg') },
  { code: 'en', shortLabel: 'EN', nativeName: 'English', load: () => import('../locales/en') },
];

export const LANGUAGE_CODES: readonly string[] = LANGUAGES.map((l) => l.code);

export async function load_locale(code: LanguageCode): Promise<Locale> {
  const entry = LANGUAGES.find((l) => l.code === code);
  if (!entry) throw new Error(`unknown language ${code}`);
  return (await entry.load()).default;
}
