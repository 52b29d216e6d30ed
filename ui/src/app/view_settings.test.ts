import { describe, expect, it } from 'vitest';
import { group_patch, load_view_settings, patch_view_settings, settings_writes } from './view_settings';
import type { TextStorage } from '../settings/storage';

const store = (values: Record<string, string>): TextStorage => ({
  getItem: (k) => values[k] ?? null,
  setItem: (k, v) => void (values[k] = v),
});

describe('view settings', () => {
  it('loads the persisted settings and the defaults of the rest', () => {
    const s = load_view_settings(
      store({ 'korvane.displayAmplitudeType': 'Peak', 'korvane.chartDisplayModes': '{"time":"stacked"}' }),
    );
    expect(s).toMatchObject({
      displayAmplitudeType: 'Peak',
      logAmplitude: false,
      displayModes: { time: 'stacked', spectrum: 'overlay', auxiliary: 'overlay' },
      channelColors: {},
      xUnit: 'Hz',
      cursorModes: { time: 'peak', spectrum: 'peak', auxiliary: 'peak', analysis: 'peak' },
      cursorSync: { time: false, spectrum: false, auxiliary: false },
      rotationControls: false,
      harmonicCount: 10,
    });
  });

  it('patches: named entries of the maps change, the others and unchanged parts stay the same objects', () => {
    const s = load_view_settings(null);
    expect(patch_view_settings(s, { xUnit: 'Hz', cursorModes: { spectrum: 'peak' }, visibleIds: { time: [] } })).toBe(
      s,
    );
    const next = patch_view_settings(s, {
      cursorModes: { analysis: 'off' },
      channelColors: { 'channel:2': '#112233' },
      harmonicCount: 12,
    });
    expect(next.cursorModes).toEqual({ time: 'peak', spectrum: 'peak', auxiliary: 'peak', analysis: 'off' });
    expect(next.channelColors).toEqual({ 'channel:2': '#112233' });
    expect(next.harmonicCount).toBe(12);
    expect(next.displayModes).toBe(s.displayModes);
    expect(next.visibleIds).toBe(s.visibleIds);
    expect(patch_view_settings(next, { visibleIds: { spectrum: ['a', 'b'] } }).visibleIds).toEqual({
      time: [],
      spectrum: ['a', 'b'],
      auxiliary: [],
    });
    // The analysis group keeps no display mode, synchronisation or visible channels of its own.
    expect(group_patch('displayModes', 'analysis', 'stacked')).toEqual({});
    expect(group_patch('cursorSync', 'time', true)).toEqual({ cursorSync: { time: true } });
  });

  it('writes the persisted settings at start and then only what changed', () => {
    const s = load_view_settings(null);
    expect(settings_writes(null, s)).toEqual([
      ['korvane.displayAmplitudeType', 'RMS'],
      ['korvane.logAmplitudeEnabled', 'false'],
      ['korvane.chartDisplayModes', '{"time":"overlay","spectrum":"overlay","auxiliary":"overlay"}'],
      ['korvane.channelColors', '{}'],
    ]);
    const next = patch_view_settings(s, {
      logAmplitude: true,
      xUnit: 'RPM',
      cursorModes: { time: 'normal' },
      harmonicCount: 3,
    });
    expect(settings_writes(s, next)).toEqual([['korvane.logAmplitudeEnabled', 'true']]);
  });
});
