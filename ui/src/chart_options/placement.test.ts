import { describe, expect, it } from 'vitest';
import { place_box, place_submenu } from './placement';

const WINDOW = { left: 0, top: 0, right: 800, bottom: 600 };

describe('placement of floating boxes', () => {
  it.each([
    // point, size, offset → place
    [[100, 100], [200, 80], { x: 14, y: 14 }, { left: 114, top: 114 }],
    [[700, 100], [200, 80], { x: 14, y: 14 }, { left: 486, top: 114 }], // turned left of the pointer
    [[100, 560], [200, 80], { x: 14, y: 14 }, { left: 114, top: 466 }], // turned above it
    [[790, 590], [200, 80], { x: 0, y: 0 }, { left: 596, top: 516 }], // a menu at the corner: moved inside
    [[10, 10], [900, 700], { x: 14, y: 14 }, { left: 4, top: 4 }], // larger than the window: from its top left
  ] as const)('a box at %j of %j, offset %j, goes to %j', ([x, y], [w, h], offset, want) => {
    expect(place_box(x, y, w, h, WINDOW, offset)).toEqual(want);
  });

  it('opens a submenu to the right of its item, or to the left where the right has no room', () => {
    expect(place_submenu({ left: 100, top: 200, right: 280, bottom: 226 }, 150, 120, WINDOW)).toEqual({
      left: 280,
      top: 196,
    });
    expect(place_submenu({ left: 600, top: 200, right: 780, bottom: 226 }, 150, 120, WINDOW)).toEqual({
      left: 450,
      top: 196,
    });
    expect(place_submenu({ left: 600, top: 560, right: 780, bottom: 586 }, 150, 120, WINDOW).top).toBe(476);
  });
});
