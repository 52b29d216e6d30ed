import { describe, expect, test } from 'vitest';
import {
  DEFAULT_FREQUENCY_ANALYSIS_SETTINGS as D,
  FREQUENCY_ANALYSIS_SETTINGS_KEY,
  clamp_frequency_analysis_settings,
  load_frequency_analysis_settings,
  read_settings_field,
  save_frequency_analysis_settings,
  settings_field_text,
} from './analysis_settings';
import type { TextStorage } from '../../settings/storage';

function memory(entries: Record<string, string> = {}): TextStorage & { entries: Record<string, string> } {
  return { entries, getItem: (k) => entries[k] ?? null, setItem: (k, v) => void (entries[k] = v) };
}

describe('clamp_frequency_analysis_settings', () => {
  test.each([
    ['nothing', undefined, {}],
    ['not an object', 'x', {}],
    [
      'values out of range',
      { globalThresholdRatio: 2, minProminenceRatio: -1, harmonicClassificationToleranceBins: 0, separationBins: 500 },
      { globalThresholdRatio: 1, minProminenceRatio: 0, harmonicClassificationToleranceBins: 0.1, separationBins: 100 },
    ],
    [
      'fractions of whole numbers',
      {
        prominenceHalfWindowBins: 7.9,
        prominenceGuardBins: 2.5,
        separationBins: -0.5,
        harmonicClassificationToleranceBins: 1.33,
      },
      {
        prominenceHalfWindowBins: 7,
        prominenceGuardBins: 2,
        separationBins: 0,
        harmonicClassificationToleranceBins: 1.33,
      },
    ],
    [
      'a guard beyond the half-window',
      { prominenceHalfWindowBins: 10, prominenceGuardBins: 50 },
      { prominenceGuardBins: 9 },
    ],
    [
      'a half-window of 0',
      { prominenceHalfWindowBins: 0, prominenceGuardBins: 3 },
      { prominenceHalfWindowBins: 1, prominenceGuardBins: 0 },
    ],
    [
      'values that are no finite numbers',
      { globalThresholdRatio: '0.5', minProminenceRatio: null, separationBins: Infinity },
      {},
    ],
  ])('%s', (_, given, changed) => {
    const clamped = clamp_frequency_analysis_settings({ ...(typeof given === 'object' ? given : {}), extra: 1 });
    expect(clamp_frequency_analysis_settings(given)).toEqual({ ...D, ...changed });
    expect(Object.keys(clamped)).toEqual(Object.keys(D));
  });
});

describe('stored settings', () => {
  test.each([
    ['no entry', undefined, D],
    ['text that is not JSON', '{separationBins', D],
    ['a separation of 500', '{"separationBins": 500}', { ...D, separationBins: 100 }],
  ])('%s', (_, text, expected) => {
    const storage = memory(text === undefined ? {} : { [FREQUENCY_ANALYSIS_SETTINGS_KEY]: text });
    expect(load_frequency_analysis_settings(storage)).toEqual(expected);
  });

  test('are saved clamped and a failing storage is ignored', () => {
    const storage = memory();
    save_frequency_analysis_settings(storage, { ...D, prominenceGuardBins: 50 });
    expect(JSON.parse(storage.entries[FREQUENCY_ANALYSIS_SETTINGS_KEY])).toEqual({ ...D, prominenceGuardBins: 9 });
    const broken: TextStorage = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('full');
      },
    };
    expect(() => save_frequency_analysis_settings(broken, D)).not.toThrow();
    expect(load_frequency_analysis_settings(broken)).toEqual(D);
  });
});

describe('settings dialog fields', () => {
  test.each([
    ['percent', '1,5', 0.015],
    ['percent', '', 0],
    ['percent', 'abc', null],
    ['whole', '1,5', null],
    ['whole', '12.9', 12],
    ['whole', '', 0],
    ['bins', '0,35', 0.35],
    ['bins', '5', 5],
  ] as const)('%s field "%s"', (kind, text, value) => {
    expect(read_settings_field(kind, text)).toBe(value);
  });

  test.each([
    ['percent', 0.007, '0.7'],
    ['percent', 0.01, '1'],
    ['bins', 0.75, '0.75'],
    ['whole', 10, '10'],
  ] as const)('%s value %d shows as "%s"', (kind, value, text) => {
    expect(settings_field_text(kind, value)).toBe(text);
  });
});
