// The items of a measurement chart's context menu, built from the chart's state: the x unit and
// the amplitude of a spectrum chart, the display of several visible channels, the cursors, and
// copying and saving the image. Each choice goes to the actions given. The names of the units and
// amplitude types and "Log" are the same in both languages.

import type { Locale } from '../locales/types';
import type { AmplitudeType, ChartDisplayMode, CursorMode, SpectrumXAxisUnit } from '../types/measurement';
import { texts_for } from '../settings/language_texts';
import { CHART_TEXTS } from './chart_texts';
import type { CursorConditions } from '../chart_options/cursor/cursor_conditions';
import { next_cursor_mode } from '../chart_options/cursor/cursor_conditions';
import type { MenuItem } from './ContextMenu';

export interface ChartMenuState {
  t: Locale;
  language: string;
  spectrumChart: boolean;
  unit: SpectrumXAxisUnit;
  /** Orders can be chosen: the orders reference frequency is finite and above 0. */
  ordersValid: boolean;
  amplitudeType: AmplitudeType;
  logAmplitude: boolean;
  visibleCount: number;
  displayMode: ChartDisplayMode;
  cursorMode: CursorMode;
  cursor: CursorConditions;
  cursorSynchronization: boolean;
}

export interface ChartMenuActions {
  unit: (unit: SpectrumXAxisUnit) => void;
  amplitudeType: (type: AmplitudeType) => void;
  logAmplitude: (on: boolean) => void;
  displayMode: (mode: ChartDisplayMode) => void;
  cursorMode: (mode: CursorMode) => void;
  cursorSynchronization: (on: boolean) => void;
  copy: () => void;
  save: () => void;
}

export function chart_menu_items(s: ChartMenuState, on: ChartMenuActions): MenuItem[] {
  const { t } = s;
  const own = texts_for(s.language, CHART_TEXTS);
  const items: MenuItem[] = [];
  if (s.spectrumChart) {
    items.push({
      label: t.chart.horizontalAxis,
      submenu: (['Hz', 'RPM', 'Orders'] as const).map((u) => ({
        label: u,
        checked: s.unit === u,
        disabled: u === 'Orders' && !s.ordersValid,
        title: u === 'Orders' && !s.ordersValid ? own.ordersHint : undefined,
        onSelect: () => on.unit(u),
      })),
    });
    items.push({
      label: t.chart.amplitude,
      submenu: [
        ...(['Peak', 'RMS'] as const).map((a) => ({
          label: a,
          checked: s.amplitudeType === a,
          onSelect: () => on.amplitudeType(a),
        })),
        { kind: 'separator' as const },
        { label: 'Log', checked: s.logAmplitude, onSelect: () => on.logAmplitude(!s.logAmplitude) },
      ],
    });
    items.push({ kind: 'separator' });
  }
  if (s.visibleCount > 1) {
    items.push({
      label: own.showAs,
      submenu: (['overlay', 'stacked'] as const).map((mode) => ({
        label: mode === 'overlay' ? own.overlay : own.stacked,
        checked: s.displayMode === mode,
        onSelect: () => on.displayMode(mode),
      })),
    });
  }
  items.push({
    label: t.chart.cursor,
    submenu: [
      {
        label: t.chart.pixelAwareCursor,
        disabled: !s.cursor.peakAvailable,
        title: s.cursor.peakAvailable ? t.chart.pixelAwareHint : t.chart.pixelAwareUnavailable,
        checked: s.cursor.peakActive,
        onSelect: () => on.cursorMode(next_cursor_mode(s.cursorMode, 'peak')),
      },
      {
        label: t.chart.normalCursor,
        checked: s.cursorMode === 'normal',
        onSelect: () => on.cursorMode(next_cursor_mode(s.cursorMode, 'normal')),
      },
      {
        label: t.chart.relativeCursor,
        disabled: !s.cursor.relativeAvailable,
        checked: s.cursor.relativeActive,
        onSelect: () => on.cursorMode(next_cursor_mode(s.cursorMode, 'relative')),
      },
    ],
  });
  items.push({
    label: t.chart.synchronizeCursors,
    disabled: !(s.displayMode === 'stacked' && s.visibleCount > 1),
    checked: s.cursorSynchronization,
    onSelect: () => on.cursorSynchronization(!s.cursorSynchronization),
  });
  items.push({ kind: 'separator' });
  items.push({ label: t.chart.copyChart, onSelect: on.copy });
  items.push({ label: t.chart.saveChart, onSelect: on.save });
  return items;
}
