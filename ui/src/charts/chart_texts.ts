// Texts of the measurement chart view chosen by the language code (texts_for), besides those of
// the locale table: items of its context menu and tooltips of its header.

import { language_texts } from '../settings/language_texts';

export const CHART_TEXTS = language_texts({
  bg: {
    ordersHint: 'Въведете обороти на въртене (1X), за да използвате Orders',
    showAs: 'Покажи като',
    overlay: 'Насложени',
    stacked: 'Един под друг',
    rotationToggle: 'Обороти и честотен анализ (1X)',
    colourOf: (label: string) => `Цвят на ${label}`,
  },
  en: {
    ordersHint: 'Enter running speed (1X) to use Orders',
    showAs: 'Show as',
    overlay: 'Overlay',
    stacked: 'Stacked',
    rotationToggle: 'Running speed and frequency analysis (1X)',
    colourOf: (label) => `Color of ${label}`,
  },
});
