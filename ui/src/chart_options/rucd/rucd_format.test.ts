import { describe, expect, it } from 'vitest';
import {
  equal_axis_range,
  format_axis_value,
  format_rpm,
  format_rpm_one_decimal,
  nice_step,
  rucd_amplitude_axis_name,
  wrap_phase_full,
  wrap_phase_signed,
} from './rucd_format';
import { indices_by_rpm, nearest_rpm_index, rucd_order_data, unit_suffix } from './rucd_data';

describe('numbers', () => {
  it.each([
    [1500.4, '1500'],
    [999.5, '1000'],
    [-0.4, '0'],
    [123456.7, '123457'],
  ])('format_rpm(%d)', (v, want) => expect(format_rpm(v)).toBe(want));

  it.each([
    [1498.47, '1498.5'],
    [12, '12.0'],
  ])('format_rpm_one_decimal(%d)', (v, want) => expect(format_rpm_one_decimal(v)).toBe(want));

  it.each([
    [NaN, ''],
    [Infinity, ''],
    [150.4, '150'],
    [12.34, '12.3'],
    [1.5, '1.5'],
    [1.256, '1.26'],
    [0.12345, '0.123'],
    [0.1, '0.1'],
    [-0.0001, '0'],
    [0, '0'],
  ])('format_axis_value(%d)', (v, want) => expect(format_axis_value(v)).toBe(want));

  it.each([
    [190, -170, 190],
    [-190, 170, 170],
    [180, -180, 180],
    [-180, -180, 180],
    [360, 0, 0],
    [-0, 0, 0],
    [-360, 0, 0],
    [725, 5, 5],
  ])('phase %d shows as %d (signed) and %d (full)', (p, signed, full) => {
    expect(Object.is(wrap_phase_signed(p), signed)).toBe(true);
    expect(Object.is(wrap_phase_full(p), full)).toBe(true);
  });
});

describe('axes', () => {
  it.each([
    [0.25, 0.25],
    [0.9875, 1],
    [3, 5],
    [0.011, 0.02],
    [120, 200],
    [0, 1],
    [NaN, 1],
    [-2, 1],
  ])('nice_step(%d) = %d', (v, want) => expect(nice_step(v)).toBeCloseTo(want, 12));

  it.each([
    [[], -1, 1],
    [[[2, 2]], 0.75, 3.25],
    [
      [
        [-3.2, 1.1],
        [4.7, -0.4],
      ],
      -4,
      5,
    ],
    [[[0, 0]], -1.25, 1.25],
  ] as [[number, number][], number, number][])('equal_axis_range %j', (points, min, max) => {
    const r = equal_axis_range(points);
    expect(r.min).toBeCloseTo(min, 12);
    expect(r.max).toBeCloseTo(max, 12);
  });

  it.each([
    ['mm/s', 'Peak', 'Amplitude [mm/s Peak]'],
    ['instrument units', 'Peak', 'Amplitude [Peak]'],
    ['', 'RMS', 'Amplitude [RMS]'],
  ])('amplitude axis with %s', (unit, type, want) =>
    expect(rucd_amplitude_axis_name('Amplitude', unit, type)).toBe(want),
  );
});

describe('measurement data', () => {
  it('orders rows by speed and finds the nearest row', () => {
    const rpm = [1200, 600, 900, 600, 1500];
    expect(indices_by_rpm(rpm)).toEqual([1, 3, 2, 0, 4]);
    // 1050 lies as near to 1200 (row 0) as to 900 (row 2): the first row wins
    expect([
      nearest_rpm_index(rpm, 620),
      nearest_rpm_index(rpm, 1050),
      nearest_rpm_index(rpm, 1e9),
      nearest_rpm_index([], 5),
    ]).toEqual([1, 0, 4, -1]);
  });

  it('takes a component or names the missing one', () => {
    const channel = { id: 'ch2', name: 'Channel 2', orders: [{ order: 1, amplitude: [1], phase: [0] }] };
    expect(rucd_order_data(channel, 1).amplitude).toEqual([1]);
    expect(() => rucd_order_data(channel, 3)).toThrow('Channel 2: липсват данни за 3X.');
    expect([unit_suffix('mm/s'), unit_suffix('instrument units'), unit_suffix('')]).toEqual([' mm/s', '', '']);
  });
});
