import { describe, expect, it } from 'vitest';
import { rpm_axis_range, signal_axis_range } from './axis_ranges';

describe('axis ranges', () => {
  it.each([
    [[1, null, 3, NaN, -2], { min: -2, max: 3 }, { min: -2, max: 3 }],
    [[0, 0], { min: -0.01, max: 0.01 }, { min: 0, max: 1 }],
    [[1000], { min: 950, max: 1050 }, { min: 950, max: 1050 }],
    [[null, NaN], null, null],
  ])('%j', (values, signal, rpm) => {
    expect(signal_axis_range(values)).toEqual(signal);
    expect(rpm_axis_range(values)).toEqual(rpm);
  });
});
