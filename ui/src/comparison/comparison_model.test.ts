import { describe, expect, it } from 'vitest';
import { composed_text } from '../format/file_text';
import {
  channel_row_parts,
  comparison_color,
  comparison_constraint,
  comparison_spectrum_id,
  comparison_spectrum_label,
  comparison_spectrum_rows,
  file_level_spectrum_row,
  is_spectrum_compatible,
  merge_comparison_files,
  named_spectrum_channels,
  new_color_registry,
  new_comparison_paths,
  parse_comparison_date_time,
  sort_comparison_files,
  toggle_selection,
} from './comparison_model';
import { file } from './test_records';

const id = (path: string, channel: string) => comparison_spectrum_id(path, channel);

describe('spectrum rows', () => {
  it('lists spectrum channels with trimmed texts and a key that keeps case and folds separators', () => {
    const f = file('C:/Data//A.fft', [
      { name: ' Ch 1 ', quantity: ' V ', unit: 'mm/s' },
      { name: '  ', quantity: '', hasSpectrum: false },
      { id: 'x' },
    ]);
    expect(comparison_spectrum_rows(f)).toEqual([
      {
        spectrumId: '["C:\\\\Data\\\\A.fft","ch1"]',
        filePath: 'C:/Data//A.fft',
        channelId: 'ch1',
        channelName: 'Ch 1',
        quantity: 'V',
        unit: 'mm/s',
      },
      {
        spectrumId: id('C:\\Data\\A.fft', 'x'),
        filePath: 'C:/Data//A.fft',
        channelId: 'x',
        channelName: null,
        quantity: null,
        unit: null,
      },
    ]);
  });

  it('ticks a lone unnamed spectrum on its file row and lists only named ones otherwise', () => {
    const lone = file('/m/a.csv', [{}]);
    const named = file('/m/b.fft', [{ name: 'Channel 1' }]);
    const mixed = file('/m/c.atfx', [{ name: 'APS' }, { name: ' ' }]);
    expect(file_level_spectrum_row(lone)?.channelId).toBe('ch1');
    expect([file_level_spectrum_row(named), file_level_spectrum_row(mixed)]).toEqual([null, null]);
    expect(named_spectrum_channels(mixed).map((c) => c.id)).toEqual(['ch1']);
  });

  it.each([
    [{ name: 'Channel 1', storedRms: 1.234, unit: 'mm/s' }, 'Channel 1 @ 1.23 mm/s'],
    [{ name: 'Channel 1', storedRms: 0.5 }, 'Channel 1 @ 0.500'],
    [{ name: 'Channel 1', storedRms: -1, unit: 'g' }, 'Channel 1'],
    [{ name: 'Channel 1', storedRms: null }, 'Channel 1'],
  ])('channel row text %o', (channel, text) => {
    expect(composed_text(channel_row_parts({ id: 'a', hasSpectrum: true, ...channel }))).toBe(text);
  });

  it('labels a spectrum by file name and channel name', () => {
    expect([
      comparison_spectrum_label({ channelName: 'Ch 2' }, 'a.fft'),
      comparison_spectrum_label({ channelName: null }, 'b.csv'),
    ]).toEqual(['a.fft · Ch 2', 'b.csv']);
  });
});

describe('selection and compatibility', () => {
  const files = [
    file('/m/v.fft', [
      { name: 'V1', quantity: 'V', unit: 'mm/s' },
      { name: 'V2', quantity: 'V', unit: 'mm/s' },
      { name: 'A1', quantity: 'A', unit: 'm/s²' },
    ]),
    file('/m/w.fft', [{ name: 'V3', quantity: 'V', unit: 'MM/S' }]),
    file('/m/plain.csv', [{}]),
  ];
  const v1 = id('/m/v.fft', 'ch1');
  const v2 = id('/m/v.fft', 'ch2');
  const a1 = id('/m/v.fft', 'ch3');
  const v3 = id('/m/w.fft', 'ch1');
  const plain = id('/m/plain.csv', 'ch1');
  const rows = new Map(files.flatMap(comparison_spectrum_rows).map((r) => [r.spectrumId, r]));
  const enabled = (selected: string[]) =>
    [...rows.values()]
      .filter((r) => is_spectrum_compatible(r, comparison_constraint(files, selected)))
      .map((r) => r.spectrumId);

  it.each([
    ['nothing ticked', [], [v1, v2, a1, v3, plain]],
    ['a velocity ticked', [v1], [v1, v2]],
    ['the plain spectrum ticked', [plain], [plain]],
    ['an unlisted id first', ['gone', a1], [a1]],
  ])('%s', (_, selected, want) => {
    expect(enabled(selected)).toEqual(want);
  });

  it('ticks in order, refuses what does not fit, and hands the reference on', () => {
    let s: readonly string[] = [];
    s = toggle_selection(files, s, v1, true);
    s = toggle_selection(files, s, a1, true); // another quantity
    s = toggle_selection(files, s, v3, true); // another unit case
    s = toggle_selection(files, s, 'missing', true);
    s = toggle_selection(files, s, v2, true);
    s = toggle_selection(files, s, v2, true);
    expect(s).toEqual([v1, v2]);
    s = toggle_selection(files, s, v1, false);
    expect(comparison_constraint(files, s)).toEqual({ referenceSpectrumId: v2, quantity: 'V', unit: 'mm/s' });
    expect(toggle_selection(files, [plain], v1, true)).toEqual([plain]);
    expect(toggle_selection(files, [], plain, true)).toEqual([plain]);
  });
});

describe('files', () => {
  it.each([
    ['2024-05-01 10:00:00', Date.UTC(2024, 4, 1, 10)],
    ['  01.05.2024T09:00:00 +02', Date.UTC(2024, 4, 1, 9)],
    ['2024-02-30 25:00:61', Date.UTC(2024, 2, 2, 1, 1, 1)],
    ['0050-01-01 00:00:00', new Date('0050-01-01T00:00:00Z').getTime()],
    ['2024-05-01', null],
    ['1.5.2024 09:00:00', null],
    [null, null],
  ])('time %s', (text, want) => {
    expect(parse_comparison_date_time(text)).toBe(want);
  });

  it('sorts by known time, then name at base strength, then path', () => {
    const sorted = sort_comparison_files([
      file('/x/one.fft', [], '2024-05-01 10:00:00'),
      file('/x/two.fft', [], '01.05.2024 09:00:00'),
      file('/x/b.fft', []),
      file('/y/A.fft', []),
      file('/x/a.fft', []),
      file('/x/three.fft', [], 'sometime'),
    ]);
    expect(sorted.map((f) => f.path)).toEqual([
      '/x/two.fft',
      '/x/one.fft',
      '/x/a.fft',
      '/y/A.fft',
      '/x/b.fft',
      '/x/three.fft',
    ]);
  });

  it('adds each file once, by its normalized path; names that differ in case are different files', () => {
    const listed = [file('c:\\data\\a.fft', [])];
    expect(
      new_comparison_paths(listed, ['c:/data//a.fft', 'C:/Data/A.fft', '/m/b.fft', '/m//b.fft', '/M/B.FFT']),
    ).toEqual(['C:/Data/A.fft', '/m/b.fft', '/M/B.FFT']);
    const merged = merge_comparison_files(listed, [
      file('c:/data/a.fft', []),
      file('/m/A.fft', []),
      file('/m/a.fft', []),
      file('/m\\a.fft', []),
    ]);
    expect(merged.map((f) => f.path).sort()).toEqual(['/m/A.fft', '/m/a.fft', 'c:\\data\\a.fft']);
  });
});

describe('colours', () => {
  it('hands out the palette, then golden-angle hues, and keeps a colour for its id', () => {
    const light = new_color_registry();
    const dark = new_color_registry();
    const ids = Array.from({ length: 14 }, (_, i) => `s${i}`);
    const lightColours = ids.map((s) => comparison_color(light, s, 'light'));
    const darkColours = ids.map((s) => comparison_color(dark, s, 'dark'));
    expect(lightColours[0]).toBe('#5470c6');
    expect(lightColours[11]).toBe('#c76b00');
    expect(lightColours[12]).toBe('hsl(210.096 68% 44%)');
    expect(darkColours[13]).toBe('hsl(347.60400000000004 68% 62%)');
    expect(comparison_color(light, 's12', 'dark')).toBe('hsl(210.096 68% 44%)');
    expect(light.nextIndex).toBe(14);
  });
});
