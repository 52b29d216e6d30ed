// Texts that a view chooses by the language code, besides the locale tables: each feature's texts
// are one record of the same keys in both languages, made by `language_texts` and read through
// `texts_for`. A text built from numbers or names is a function of them.

/** A feature's texts in Bulgarian and English, the same keys in both. */
export interface LanguageTexts<T> {
  readonly bg: T;
  readonly en: T;
}

/** The record of both languages, its keys those of the Bulgarian texts: the English ones must have the same. */
export const language_texts = <T>(texts: { bg: T; en: NoInfer<T> }): LanguageTexts<T> => texts;

/** The texts of `language`: the Bulgarian ones for "bg", the English ones otherwise. */
export function texts_for<T>(language: string, texts: LanguageTexts<T>): T {
  return language === 'bg' ? texts.bg : texts.en;
}
