import { describe, expect, it } from 'vitest';
import { build_time_profile, nearest_point_by_x, type WaterfallSlice } from './waterfall_lines';

describe('lines of a spectrum', () => {
  const points: [number, number][] = [
    [10, 1],
    [20, 2],
    [30, 3],
  ];
  it.each([
    [14, 10],
    [15, 20],
    [16, 20],
    [0, 10],
    [99, 30],
  ])('nearest to %s Hz is %s Hz', (x, f) => expect(nearest_point_by_x(points, x)![0]).toBe(f));

  it('builds the time profile from every slice with a finite amplitude', () => {
    const slice = (time: number, raw: [number, number][]): WaterfallSlice => ({ time, unit: 'm/s²', raw });
    const slices = [
      slice(0.1, points),
      slice(0.2, [
        [10, NaN],
        [20, NaN],
      ]),
      slice(0.3, [[19, 5]]),
    ];
    expect(build_time_profile(slices, 20)).toMatchObject({
      id: 'rec-wf-time-profile',
      name: 'Time profile',
      data: [
        [20, 0.1, 2],
        [20, 0.3, 5],
      ],
    });
    expect(build_time_profile(slices, null).data).toEqual([]);
  });
});
