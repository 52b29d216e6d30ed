import { describe, expect, it } from 'vitest';
import {
  add_recent_file,
  load_channel_colors,
  load_chart_display_modes,
  load_display_amplitude_type,
  load_language,
  load_log_amplitude,
  load_recent_files,
  load_theme_mode,
  write_text,
  type TextStorage,
} from './storage';
import { resolve_theme } from './theme';

const store = (values: Record<string, string>): TextStorage => ({
  getItem: (k) => values[k] ?? null,
  setItem: (k, v) => {
    values[k] = v;
  },
});
const broken: TextStorage = {
  getItem: () => {
    throw new Error('denied');
  },
  setItem: () => {
    throw new Error('denied');
  },
};
const entry = (i: number) => ({ path: `/d/f${i}.fft`, name: `f${i}.fft`, openedAt: i });

describe('settings loaders', () => {
  it.each([
    ['korvane.themeMode', 'Dark', load_theme_mode, 'system'],
    ['korvane.themeMode', 'dark', load_theme_mode, 'dark'],
    ['korvane.language', 'de', (s: TextStorage) => load_language(s, ['bg', 'en']), 'bg'],
    ['korvane.language', 'en', (s: TextStorage) => load_language(s, ['bg', 'en']), 'en'],
    ['korvane.displayAmplitudeType', 'peak', load_display_amplitude_type, 'RMS'],
    ['korvane.displayAmplitudeType', 'Peak', load_display_amplitude_type, 'Peak'],
    ['korvane.logAmplitudeEnabled', 'TRUE', load_log_amplitude, false],
    ['korvane.logAmplitudeEnabled', '1', load_log_amplitude, false],
    ['korvane.logAmplitudeEnabled', 'true', load_log_amplitude, true],
    [
      'korvane.chartDisplayModes',
      '{"time":"stacked","spectrum":"grid","extra":1}',
      load_chart_display_modes,
      { time: 'stacked', spectrum: 'overlay', auxiliary: 'overlay' },
    ],
    [
      'korvane.chartDisplayModes',
      'not json',
      load_chart_display_modes,
      { time: 'overlay', spectrum: 'overlay', auxiliary: 'overlay' },
    ],
    [
      'korvane.channelColors',
      '{"channel:1":"#ABCDEF","channel:2":"red","position:3":"#12345"}',
      load_channel_colors,
      { 'channel:1': '#ABCDEF' },
    ],
    ['korvane.channelColors', '[1]', load_channel_colors, {}],
    ['korvane.recentFiles', '{"path":"x"}', load_recent_files, []],
    [
      'korvane.recentFiles',
      JSON.stringify([{ path: 'a', name: 'a' }, entry(1), { ...entry(2), extra: true }]),
      load_recent_files,
      [entry(1), entry(2)],
    ],
    [
      'korvane.recentFiles',
      JSON.stringify(Array.from({ length: 12 }, (_, i) => entry(i))),
      load_recent_files,
      Array.from({ length: 10 }, (_, i) => entry(i)),
    ],
  ] as const)('%s = %s', (key, value, load, want) => {
    expect((load as (s: TextStorage) => unknown)(store({ [key]: value }))).toEqual(want);
  });

  it('uses defaults when storage fails, and skips writes', () => {
    expect([
      load_theme_mode(broken),
      load_language(broken, ['bg']),
      load_display_amplitude_type(broken),
      load_recent_files(broken),
    ]).toEqual(['system', 'bg', 'RMS', []]);
    expect(() => write_text(broken, 'korvane.language', 'en')).not.toThrow();
    expect(load_theme_mode(null)).toBe('system');
  });

  it('keeps the recent files newest first, unique, at most 10', () => {
    let list = Array.from({ length: 10 }, (_, i) => entry(i));
    list = add_recent_file(list, '/d/f5.fft', 100);
    expect(list.map((e) => e.openedAt)).toEqual([100, 0, 1, 2, 3, 4, 6, 7, 8, 9]);
    list = add_recent_file(list, 'C:\\data\\new.fft', 200);
    expect(list.length).toBe(10);
    expect(list[0]).toEqual({ path: 'C:\\data\\new.fft', name: 'new.fft', openedAt: 200 });
    expect(list.at(-1)?.openedAt).toBe(8);
    expect(add_recent_file([], '/dir/', 1)[0].name).toBe('/dir/');
  });

  it.each([
    ['light', false, 'light'],
    ['dark', false, 'dark'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
  ] as const)('theme %s with system dark %s is %s', (mode, dark, want) => {
    expect(resolve_theme(mode, dark)).toBe(want);
  });
});
