import { describe, expect, it } from 'vitest';
import en from '../locales/en';
import type { MeasurementChannel } from '../types/measurement';
import { x_axis_label, x_axis_name, y_axis_name } from './axes';
import { composed_text } from '../format/file_text';
import { harmonic_markers, type HarmonicInput } from './harmonics';

const main: MeasurementChannel = { id: 'a', name: 'a', dataType: 'time', x: [], y: [], xUnit: 'ms' };

describe('axes', () => {
  it.each([
    [true, false, 'Hz', null, 0.5, 'Frequency (Hz), Δf=0.5 Hz'],
    [true, false, 'Hz', null, null, 'Frequency (Hz)'],
    [true, false, 'RPM', null, 0.25, 'Rotational speed (RPM), ΔRPM=15 RPM'],
    [true, false, 'Orders', 25, 0.5, 'Orders (X), ΔOrder=0.02'],
    [true, false, 'Orders', null, 0.5, 'Frequency (Hz), Δf=0.5 Hz'],
    [false, true, 'Hz', null, null, 'Time (ms)'],
    [false, false, 'Hz', null, null, 'X (ms)'],
  ] as const)('x name %#', (spectrumChart, timeLike, unit, ref, res, want) => {
    expect(
      composed_text(
        x_axis_name(en, { spectrumChart, timeLike, unit, ordersReferenceHz: ref, resolutionHz: res, main }),
      ),
    ).toBe(want);
  });

  it.each([
    ['mm/s', true, 'RMS', 'Amplitude [mm/s RMS]'],
    ['', true, 'Peak', 'Amplitude [Peak]'],
    ['g', false, 'Peak', 'Amplitude [g]'],
    [null, false, 'Peak', 'Amplitude'],
  ])('y name %#', (unit, spectrumChart, type, want) => {
    expect(composed_text(y_axis_name(en, unit, spectrumChart, type))).toBe(want);
  });

  it('labels', () => {
    expect([
      x_axis_label(1499.6, true),
      x_axis_label(1.005, false),
      x_axis_label(2.5, false),
      x_axis_label(NaN, false),
    ]).toEqual(['1500', '1', '2.5', '']);
  });
});

describe('harmonic markers', () => {
  const base: HarmonicInput = {
    enabled: true,
    unit: 'Hz',
    rotationFrequencyHz: 10,
    ordersReferenceHz: 10,
    harmonicCount: 10,
    status: 'entered',
    statusText: 'Entered',
    fmaxHz: 35,
  };
  it.each([
    ['600 rpm to 35 Hz', {}, ['1X', '2X', '3X']],
    ['6 rpm gives none', { rotationFrequencyHz: 0.1 }, []],
    ['disabled', { enabled: false }, []],
    ['count 2', { harmonicCount: 2 }, ['1X', '2X']],
    ['no 1X', { rotationFrequencyHz: null }, []],
  ] as const)('%s', (_, over, names) => {
    expect(harmonic_markers({ ...base, ...over }).map((m) => m.name)).toEqual(names);
  });

  it.each([
    ['Hz', 'entered', [10, 20], '1X\n10.00 Hz', '2X: 20.00 Hz<br/>1X: 10.000 Hz (entered)', false],
    ['RPM', 'measured', [600, 1200], '1X\n600 rpm', '2X: 1200 rpm<br/>1X: 600.0 rpm (measured)', true],
    [
      'Orders',
      'entered',
      [1, 2],
      '1X\n1X (10.00 Hz)',
      '2X: 2X (20.00 Hz)<br/>1X: 1X = 600.0 rpm (10.000 Hz) (entered)',
      false,
    ],
  ] as const)('texts in %s', (unit, status, xs, label1, tooltip2, solid) => {
    const m = harmonic_markers({
      ...base,
      unit,
      status,
      statusText: status === 'measured' ? 'Measured' : 'Entered',
      harmonicCount: 2,
    });
    expect(m.map((k) => k.x)).toEqual(xs);
    expect(m[0].label).toBe(label1);
    expect(m[1].label).toBe('2X');
    expect(m[1].tooltip).toBe(tooltip2);
    expect([m[0].solid, m[0].width, m[0].opacity, m[1].width, m[1].opacity]).toEqual([solid, 1.6, 0.95, 1, 0.72]);
  });
});
