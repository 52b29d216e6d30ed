import { describe, expect, it } from 'vitest';
import { lower_bound, nearest_index, upper_bound } from './sorted_search';

describe('searches of an ascending list', () => {
  const steps = [0, 1, 2, 3];
  const starts = [0, 100, 200, 400];
  it.each([
    // list, value → nearest (earlier on a tie)
    [steps, -5, 0],
    [steps, 1.4, 1],
    [steps, 1.5, 1],
    [steps, 1.6, 2],
    [steps, 99, 3],
    [starts, 49, 0],
    [starts, 50, 0],
    [starts, 51, 1],
    [starts, 200, 2],
    [starts, 300, 2],
    [starts, 301, 3],
    [starts, 10_000, 3],
    [[0, NaN], 7, 0],
    [[], 1, -1],
  ])('in %j nearest to %s is %s', (xs, value, want) => {
    expect(nearest_index(xs, value)).toBe(want);
  });

  it.each([
    // value → first not below, first above
    [-1, 0, 0],
    [1, 1, 3],
    [1.5, 3, 3],
    [2, 3, 4],
    [9, 4, 4],
  ])('bounds of %s in a list with a repeat and a NaN', (value, lower, upper) => {
    const xs = [0, 1, 1, 2, NaN];
    expect(lower_bound(xs, value)).toBe(lower);
    expect(upper_bound(xs, value)).toBe(upper);
  });
});
