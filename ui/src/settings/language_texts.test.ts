import { describe, expect, it } from 'vitest';
import bg from '../locales/bg';
import en from '../locales/en';
import { language_texts, texts_for, type LanguageTexts } from './language_texts';

// Every record of texts in both languages that a module of the page exports (the modules named
// *_texts), and the two locale tables.
const modules = import.meta.glob<Record<string, unknown>>('../**/*_texts.ts', { eager: true });
const is_bilingual = (v: unknown): v is LanguageTexts<unknown> =>
  typeof v === 'object' && v !== null && 'bg' in v && 'en' in v;
const tables: [string, LanguageTexts<unknown>][] = [
  ['the locale tables', { bg, en }],
  ...Object.values(modules).flatMap((m) =>
    Object.entries(m).filter((e): e is [string, LanguageTexts<unknown>] => is_bilingual(e[1])),
  ),
];

// The keys of a table in their order, each with the kind of its value, groups within it.
function shape(value: unknown): unknown {
  if (typeof value !== 'object' || value === null) return typeof value;
  return Object.entries(value).map(([key, v]) => [key, shape(v)]);
}

describe('texts in both languages', () => {
  it('finds every record of the page', () => {
    expect(tables.map(([name]) => name).sort()).toEqual(
      expect.arrayContaining([
        'CHART_TEXTS',
        'PANEL_TEXTS',
        'RECORDER_LANGUAGE_TEXTS',
        'REPORT_TEXTS',
        'SETTINGS_DIALOG_TEXTS',
        'SHELL_TEXTS',
      ]),
    );
  });

  it.each(tables)('%s: the same keys in the same order, each a text or a function in both', (_name, table) => {
    expect(shape(table.en)).toEqual(shape(table.bg));
  });

  it.each([
    ['bg', 'Тема'],
    ['en', 'Theme'],
    ['de', 'Theme'],
    ['', 'Theme'],
  ])('language "%s" reads %s', (language, text) => {
    expect(texts_for(language, language_texts({ bg: { theme: 'Тема' }, en: { theme: 'Theme' } })).theme).toBe(text);
  });
});
