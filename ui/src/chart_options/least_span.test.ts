import { describe, expect, it } from 'vitest';
import { least_span, least_span_axis } from './least_span';

describe('least span', () => {
  it.each([
    // A constant RPM with float32 noise: ±0.5 % of 1797 (8.985) rounded outward to whole RPM.
    [{ min: 1796.999998, max: 1797.000002 }, 1, { min: 1788, max: 1806 }],
    [{ min: 1797, max: 1797 }, 1, { min: 1788, max: 1806 }],
    // Near zero the unit wins: ±1, drawn as ±2 so that the ticks fall on whole units.
    [{ min: 0, max: 0 }, 1, { min: -2, max: 2 }],
    [{ min: 12.3, max: 12.4 }, 1, { min: 10, max: 15 }],
    // Negative values: ±0.5 % of |value|.
    [{ min: -5000, max: -5000 }, 1, { min: -5030, max: -4970 }],
    // A smaller unit for amplitudes: ±0.01 around 0.2 (ticks on hundredths).
    [{ min: 0.2, max: 0.2000001 }, 0.01, { min: 0.18, max: 0.23 }],
    [{ min: 0, max: 0 }, 0.01, { min: -0.02, max: 0.02 }],
    // Wide enough already: unchanged.
    [{ min: 1780, max: 1810 }, 1, { min: 1780, max: 1810 }],
    [{ min: -0.5, max: 0.5 }, 0.01, { min: -0.5, max: 0.5 }],
  ])('%o with unit %d → %o', (range, unit, want) => {
    const got = least_span(range, unit);
    expect(got).toEqual(want);
    // At least the least span, and the data inside.
    expect(got.max - got.min).toBeGreaterThanOrEqual(
      Math.min(range.max - range.min, 2 * Math.max(0.005 * Math.abs((range.min + range.max) / 2), unit)) - 1e-9,
    );
    expect(got.min).toBeLessThanOrEqual(range.min);
    expect(got.max).toBeGreaterThanOrEqual(range.max);
  });

  it('leaves an axis its own extent when the data span enough, and fixes both ends otherwise', () => {
    const axis = least_span_axis(1);
    expect([axis.min({ min: 0, max: 100 }), axis.max({ min: 0, max: 100 })]).toEqual([null, null]);
    expect([axis.min({ min: 1797, max: 1797.000001 }), axis.max({ min: 1797, max: 1797.000001 })]).toEqual([
      1788, 1806,
    ]);
    expect([axis.min({ min: NaN, max: NaN }), axis.max({ min: Infinity, max: -Infinity })]).toEqual([null, null]);
  });
});
