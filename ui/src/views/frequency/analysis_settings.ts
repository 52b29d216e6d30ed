// The frequency-analysis settings of the page: defaults, clamping to the ranges the analysis
// uses, the copy in local storage, and how the settings dialog reads what is typed into its
// fields (nothing is bounded while typing; clamping happens on "Apply").

import { read_text, write_text, type TextStorage } from '../../settings/storage';
import type { FrequencyAnalysisSettings } from '../../types/frequency_analysis';

export const FREQUENCY_ANALYSIS_SETTINGS_KEY = 'korvane.frequencyAnalysisSettings.v1';

export const DEFAULT_FREQUENCY_ANALYSIS_SETTINGS: Readonly<FrequencyAnalysisSettings> = Object.freeze({
  globalThresholdRatio: 0.01,
  minProminenceRatio: 0.005,
  harmonicCandidateThresholdRatio: 0.002,
  harmonicClassificationToleranceBins: 0.75,
  prominenceHalfWindowBins: 10,
  prominenceGuardBins: 2,
  separationBins: 3,
});

const bound = (v: number, low: number, high: number) => Math.min(high, Math.max(low, v));

/** A record with exactly the seven keys, each a finite value in its range (defaults for the rest). */
export function clamp_frequency_analysis_settings(settings: unknown): FrequencyAnalysisSettings {
  const given = typeof settings === 'object' && settings !== null ? (settings as Record<string, unknown>) : {};
  const value = (key: keyof FrequencyAnalysisSettings): number => {
    const v = given[key];
    return typeof v === 'number' && Number.isFinite(v) ? v : DEFAULT_FREQUENCY_ANALYSIS_SETTINGS[key];
  };
  const halfWindow = bound(Math.trunc(value('prominenceHalfWindowBins')), 1, 200);
  return {
    globalThresholdRatio: bound(value('globalThresholdRatio'), 0, 1),
    minProminenceRatio: bound(value('minProminenceRatio'), 0, 1),
    harmonicCandidateThresholdRatio: bound(value('harmonicCandidateThresholdRatio'), 0, 1),
    harmonicClassificationToleranceBins: bound(value('harmonicClassificationToleranceBins'), 0.1, 2),
    prominenceHalfWindowBins: halfWindow,
    prominenceGuardBins: bound(Math.trunc(value('prominenceGuardBins')), 0, Math.max(0, halfWindow - 1)),
    separationBins: bound(Math.trunc(value('separationBins')), 0, 100),
  };
}

export function load_frequency_analysis_settings(storage: TextStorage | null): FrequencyAnalysisSettings {
  const text = read_text(storage, FREQUENCY_ANALYSIS_SETTINGS_KEY);
  if (text === null) return { ...DEFAULT_FREQUENCY_ANALYSIS_SETTINGS };
  try {
    return clamp_frequency_analysis_settings(JSON.parse(text));
  } catch {
    return { ...DEFAULT_FREQUENCY_ANALYSIS_SETTINGS };
  }
}

export function save_frequency_analysis_settings(
  storage: TextStorage | null,
  settings: FrequencyAnalysisSettings,
): void {
  write_text(storage, FREQUENCY_ANALYSIS_SETTINGS_KEY, JSON.stringify(clamp_frequency_analysis_settings(settings)));
}

// ---- the dialog's fields ----

export type SettingsFieldKind = 'percent' | 'whole' | 'bins';

/** The number a field's text gives, or null when the working copy keeps its value. */
function read_field_number(text: string, commaAsPoint: boolean): number | null {
  const v = Number(commaAsPoint ? text.replace(',', '.') : text);
  return Number.isFinite(v) ? v : null;
}

/** The working copy's new value for a field's text, or null to keep the old one. */
export function read_settings_field(kind: SettingsFieldKind, text: string): number | null {
  if (kind === 'percent') {
    const v = read_field_number(text, true);
    return v === null ? null : v / 100;
  }
  if (kind === 'whole') {
    const v = read_field_number(text, false);
    return v === null ? null : Math.trunc(v);
  }
  return read_field_number(text, true);
}

/** The text a field shows for a value of the working copy (ratios as percent). */
export function settings_field_text(kind: SettingsFieldKind, value: number): string {
  const shown = kind === 'percent' ? value * 100 : value;
  return String(Number(shown.toPrecision(12)));
}
