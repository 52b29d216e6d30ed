// Texts of the page shell chosen by the language code (texts_for): the theme menu and the message
// of a view whose chunk could not be loaded.

import { language_texts } from '../settings/language_texts';

export const SHELL_TEXTS = language_texts({
  bg: {
    theme: 'Тема',
    themeLight: '☀ Светла',
    themeDark: '☾ Тъмна',
    themeSystem: 'Системна',
    partNotLoaded: 'Тази част от програмата не можа да се зареди.',
  },
  en: {
    theme: 'Theme',
    themeLight: '☀ Light',
    themeDark: '☾ Dark',
    themeSystem: 'System',
    partNotLoaded: 'This part of the program could not be loaded.',
  },
});
