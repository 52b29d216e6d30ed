import { describe, expect, it } from 'vitest';
import { row_window, type RowWindow } from './row_window';

describe('rows built for a scrolled table', () => {
  // 1,000 rows of 10 px, 100 px in view, 20 built beyond it on either side.
  const at = (current: RowWindow | null, top: number) => row_window(current, top, 100, 1000, 10, 20);
  it.each([
    ['at the top: the rows in view and 20 below', null, 0, { first: 0, last: 30 }],
    ['in the middle: 20 above and below', null, 5000, { first: 480, last: 530 }],
    ['at the end: none beyond the last', null, 9900, { first: 970, last: 1000 }],
    [
      'a window whose end comes within 10 rows of those in view: anew',
      { first: 480, last: 530 },
      5150,
      { first: 495, last: 545 },
    ],
    ['a window built for fewer rows than there are now: anew', { first: 0, last: 1200 }, 0, { first: 0, last: 30 }],
  ])('%s', (_, current, top, expected) => {
    expect(at(current, top)).toEqual(expected);
  });

  it.each([
    ['scrolled less than half the extra rows', { first: 480, last: 530 }, 5090],
    ['at the top, with rows only below', { first: 0, last: 30 }, 0],
    ['at the end, with rows only above', { first: 970, last: 1000 }, 9900],
  ])('keeps the window it has (the same object) when %s', (_, current, top) => {
    expect(at(current, top)).toBe(current);
  });
});
