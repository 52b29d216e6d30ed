import { describe, expect, it } from 'vitest';
import { csv_measurement, measurement_time_text, open_route } from './open_routing';
import { spectrum_columns_of } from '../format/spectrum_reply';
import { harmonic_count, one_x_hz, one_x_rpm, one_x_step, orders_reference_hz } from './rotation';
import { chart_groups, visible_ids_for } from '../charts/chart_groups';
import type { MeasurementChannel } from '../types/measurement';

describe('open routing', () => {
  it.each([
    ['D:\\Data\\PUMP.FFT', { kind: 'measurement', command: 'read_txv_fft' }],
    ['/m/run.rec', { kind: 'measurement', command: 'read_ci_record' }],
    ['/m/run.ATFX', { kind: 'measurement', command: 'read_ci_record' }],
    ['/m/spectrum.txt', { kind: 'measurement', command: 'read_fft_csv' }],
    ['/m/spectrum.csv', { kind: 'rucd-or-csv' }],
    ['/m/rec.wav', { kind: 'rucd' }],
    ['C:\\data\\record', { kind: 'unsupported', extension: '' }],
    ['/m/archive.tar.gz', { kind: 'unsupported', extension: 'gz' }],
    ['/m.d/file', { kind: 'unsupported', extension: '' }],
  ])('%s', (path, want) => {
    expect(open_route(path)).toEqual(want);
  });

  it.each([
    [
      'no zero line',
      [
        [1, 2],
        [2, 3],
      ],
      [0, 1, 2],
      [0, 2, 3],
    ],
    [
      'zero line kept with amplitude 0',
      [
        [5, 1],
        [1e-13, 9],
        [0, 7],
      ],
      [5, 1e-13, 0],
      [1, 0, 7],
    ],
    ['no points', [], [], []],
  ])('csv spectrum: %s', (_, data, x, y) => {
    const m = csv_measurement(
      'C:\\d\\spectrum.txt',
      spectrum_columns_of({ data: data.map(([frequency, amplitude]) => ({ frequency, amplitude })) }),
    );
    expect(m.fileName).toBe('spectrum.txt');
    expect(m.format).toBe('csv');
    expect(m.channels[0]).toMatchObject({
      id: 'ch1',
      name: 'Channel 1',
      dataType: 'spectrum',
      x,
      y,
      xUnit: 'Hz',
      yUnit: '',
      amplitudeType: 'Peak',
      description: 'CSV spectrum',
    });
  });

  it.each([
    [' 2024-03-05 14:07:09 ', '05.03.2024 14:07:09'],
    ['2024-03-05T14:07:09', '05.03.2024 14:07:09'],
    ['05.03.2024 14:07', '05.03.2024 14:07'],
    ['  ', null],
    [undefined, null],
  ])('measurement time %s', (raw, want) => {
    expect(measurement_time_text(raw === undefined ? {} : { measurementTime: raw })).toBe(want);
  });
});

describe('1X row', () => {
  it.each([
    ['1500', 1500, 25],
    ['1500,5', 1500.5, 1500.5 / 60],
    ['1796.5', 1796.5, 1796.5 / 60],
    ['1796,5', 1796.5, 1796.5 / 60],
    ['0', null, null],
    ['-3', null, null],
    ['', null, null],
    ['abc', null, null],
  ])('entry %s', (text, rpm, hz) => {
    expect(one_x_rpm(text)).toBe(rpm);
    expect(one_x_hz(text)).toBe(hz);
  });

  it.each([
    ['', 1, '5'],
    ['', -1, '5'],
    ['1500', 1, '1505'],
    ['1500', -1, '1495'],
    ['1796,5', 1, '1800'],
    ['1796.5', -1, '1795'],
    ['5', -1, '5'],
    ['2', 1, '5'],
    ['-20', 1, '5'],
    ['abc', 1, 'abc'],
  ] as const)('the arrow keys step %s by %s to %s', (text, direction, want) => {
    expect(one_x_step(text, direction)).toBe(want);
  });

  it.each([
    ['0', 1],
    ['75', 50],
    ['7.9', 7],
    ['', 1],
    ['-4', 1],
  ])('harmonic count %s → %s', (text, want) => {
    expect(harmonic_count(text)).toBe(want);
  });

  it('prefers the analysed running speed for orders', () => {
    expect([orders_reference_hz(12, 25), orders_reference_hz(0, 25), orders_reference_hz(null, null)]).toEqual([
      12,
      25,
      null,
    ]);
  });
});

describe('chart groups', () => {
  const c = (id: string, dataType: string): MeasurementChannel => ({ id, name: id, dataType, x: [], y: [] });
  const channels = [c('s1', 'spectrum'), c('t1', 'time'), c('r1', 'rpm'), c('s2', 'spectrum')];
  it('groups time, spectrum and auxiliary channels in that order', () => {
    expect(chart_groups(channels, false, '').map((g) => [g.key, g.channels.map((x) => x.id)])).toEqual([
      ['time', ['t1']],
      ['spectrum', ['s1', 's2']],
      ['auxiliary', ['r1']],
    ]);
  });
  it.each([
    ['s2', ['s2']],
    ['t1', ['s1']],
  ])('analysis group for %s', (id, want) => {
    expect(chart_groups(channels, true, id).map((g) => g.channels.map((x) => x.id))).toEqual([want]);
  });
  it('has no analysis group without spectra, and falls back to all ids', () => {
    expect(chart_groups([c('t', 'time')], true, '')).toEqual([]);
    const spectra = chart_groups(channels, false, '')[1];
    expect(visible_ids_for(spectra, ['t1'])).toEqual(['s1', 's2']);
    expect(visible_ids_for(spectra, ['s2', 't1'])).toEqual(['s2']);
  });
});
