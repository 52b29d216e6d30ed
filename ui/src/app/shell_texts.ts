// Texts of the page shell chosen by the language code (texts_for): the theme menu, the message
// of a view whose chunk could not be loaded and that of a view that failed while it was drawn.

import { language_texts } from '../settings/language_texts';

export const SHELL_TEXTS = language_texts({
  bg: {
    theme: 'Тема',
    themeLight: '☀ Светла',
    themeDark: '☾ Тъмна',
    themeSystem: 'Системна',
    partNotLoaded: 'Тази част от програмата не можа да се зареди.',
    viewFailed: 'Тази част от програмата спря поради грешка.',
  },
  en: {
    theme: 'Theme',
    themeLight: '☀ Light',
    themeDark: '☾ Dark',
    themeSystem: 'System',
    partNotLoaded: 'This part of the program could not be loaded.',
    viewFailed: 'This part of the program stopped because of an error.',
  },
});
