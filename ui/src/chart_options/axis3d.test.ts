import { describe, expect, it } from 'vitest';
import { axis_top, own_axis_top, whole_number_axis } from './axis3d';

// A chart whose amplitude axis has the given option and is drawn up to `top`.
const chart = (option: Record<string, unknown> | null, top = 2) => ({
  getModel: () => ({
    getComponent: () => (option ? { option, axis: { scale: { getExtent: () => [0, top] } } } : undefined),
  }),
});

describe('3D axis tops', () => {
  it.each([
    [1.0006, 1.2],
    [0.34, 0.35],
    [0, undefined],
    [Infinity, undefined],
  ])('an axis from 0 with data up to %d has its own top at %d', (greatest, top) => {
    expect(own_axis_top(chart({ type: 'value', min: 0, max: 2, splitNumber: 5 }), 'zAxis3D', greatest)).toBe(top);
  });

  it('reads the top drawn, none without the axis', () => {
    expect(axis_top(chart({ min: 0 }, 1.5), 'zAxis3D')).toBe(1.5);
    expect(axis_top(chart(null), 'zAxis3D')).toBeUndefined();
    expect(own_axis_top(chart(null), 'zAxis3D', 1)).toBeUndefined();
  });
});

describe('whole-number 3D axis', () => {
  it.each([
    [
      313,
      50,
      [
        [0, '0'],
        [250, '250'],
        [300, ''],
        [313, '313'],
      ],
    ],
    [
      10,
      2,
      [
        [0, '0'],
        [8, '8'],
        [10, '10'],
      ],
    ],
    [
      64,
      10,
      [
        [50, '50'],
        [60, ''],
        [64, '64'],
      ],
    ],
    [
      1,
      1,
      [
        [0, '0'],
        [1, '1'],
      ],
    ],
  ] as const)('0 … %s steps by %s and labels its ticks %j', (max, step, labels) => {
    const axis = whole_number_axis(max);
    expect(axis.interval).toBe(step);
    expect(labels.map(([v]) => axis.formatter(v))).toEqual(labels.map(([, l]) => l));
  });
});
