import { describe, expect, it } from 'vitest';
import {
  base_name,
  file_extension,
  file_stem,
  folder_of,
  frequency_analysis_report_file_name,
  path_name,
  png_file_name,
  recording_title_name,
  sanitize_file_name_part,
  statistics_csv_name,
} from './file_name';

describe('the components of a path', () => {
  it.each([
    // path → last component, folder, extension
    ['C:\\data\\pump.fft', 'pump.fft', 'C:\\data', 'fft'],
    ['/home/u/rec.wav', 'rec.wav', '/home/u', 'wav'],
    ['C:\\data/mixed\\x.CSV', 'x.CSV', 'C:\\data/mixed', 'csv'],
    ['bare.txv', 'bare.txv', null, 'txv'],
    ['/run.fft', 'run.fft', '/', 'fft'],
    ['/data/', '', '/data', ''],
    ['', '', null, ''],
    ['a.b/c', 'c', 'a.b', ''],
    ['x\\.fft', '.fft', 'x', 'fft'],
    ['/m/archive.tar.gz', 'archive.tar.gz', '/m', 'gz'],
  ])('%s', (path, name, folder, extension) => {
    expect(base_name(path)).toBe(name);
    expect(folder_of(path)).toBe(folder);
    expect(file_extension(path)).toBe(extension);
  });

  it('names a path that ends in a separator by the whole path', () => {
    expect([path_name('/d/run.fft'), path_name('/data/'), path_name('')]).toEqual(['run.fft', '/data/', '']);
  });
});

describe('the stem of a name', () => {
  it.each([
    ['pump.fft', 'pump'],
    ['a.b.fft', 'a.b'],
    ['.hidden', '.hidden'],
    ['..', '.'],
    ['a.', 'a'],
    ['noext', 'noext'],
  ])('%s → %s', (name, stem) => expect(file_stem(name)).toBe(stem));
});

describe('proposed names', () => {
  it('replace reserved and control characters in their parts, then trim them', () => {
    expect(sanitize_file_name_part(' <a>:"b"/c\\d|e?f*g\u0001\u001f ')).toBe('_a___b__c_d_e_f_g__');
  });

  it.each([
    ['pump:1.fft', 'A/B', 'RMS', 'pump_1_A_B_RMS.png'],
    ['.hidden', ' x|y? ', 'Peak', '.hidden_x_y__Peak.png'],
    ['a.b.fft', 'c\u0001d', 'Peak', 'a.b_c_d_Peak.png'],
  ])('chart image of %s / %s', (file, channel, type, want) => {
    expect(png_file_name(file, channel, type)).toBe(want);
  });

  it.each([
    ['pump 7.fft', 'Ch 1 / X', 'pump 7_Ch1_X_FrequencyAnalysis.pdf'],
    ['.hidden', 'A', '.hidden_A_FrequencyAnalysis.pdf'],
    ['a:b|c.d.fft', ' x y ', 'a_b_c.d_xy_FrequencyAnalysis.pdf'],
    ['a.fft', 'x\u00a0y', 'a_xy_FrequencyAnalysis.pdf'],
  ])('report of %j with channel %j', (sourceFileName, name, expected) => {
    expect(frequency_analysis_report_file_name({ sourceFileName, channel: { name } })).toBe(expected);
  });

  it.each([
    ['run:01.wav', 'run_01_StatTable.csv'],
    ['.wav', 'recorder_StatTable.csv'],
    ['a.b.wav', 'a.b_StatTable.csv'],
    ['noext', 'noext_StatTable.csv'],
    ['x<>|?*"\\.wav', 'x________StatTable.csv'],
    // Control characters are refused by file systems as the reserved ones are.
    ['tab\there\u0000\u001f.wav', 'tab_here___StatTable.csv'],
    [' run .wav', ' run _StatTable.csv'],
  ])('statistics table of %j', (source, name) => expect(statistics_csv_name(source)).toBe(name));

  it('names the recording without its .wav ending', () => {
    expect([
      recording_title_name('/a/b/Run.WAV'),
      recording_title_name('C:\\x\\y.wav.wav'),
      recording_title_name(''),
    ]).toEqual(['Run', 'y.wav', '—']);
  });
});
