import { describe, expect, it } from 'vitest';
import { place_box, place_submenu } from './placement';
import { stroke_in_pieces } from './stroke_in_pieces';
import { whole_number_axis } from './axis3d';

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

// A context that records what is stroked: each stroke as the list of its points.
function recording_context(lineWidth: number, dash: number[] = []) {
  const strokes: number[][][] = [];
  let path: number[][] = [];
  const ctx = {
    lineWidth,
    beginPath: () => (path = []),
    moveTo: (x: number, y: number) => path.push([x, y]),
    lineTo: (x: number, y: number) => path.push([x, y]),
    stroke: () => strokes.push(path),
    getLineDash: () => dash,
  };
  stroke_in_pieces(ctx as unknown as CanvasRenderingContext2D);
  const draw = (n: number) => {
    ctx.beginPath();
    for (let i = 0; i < n; i++) (i ? ctx.lineTo : ctx.moveTo)(i, i % 2);
    ctx.stroke();
  };
  return { strokes, draw, path: () => path };
}

describe('long wide lines stroked in pieces', () => {
  it('draws every segment and every join of a long 1.5 px line, in pieces, and leaves the path whole', () => {
    const c = recording_context(1.5);
    c.draw(300);
    expect(c.strokes.length).toBe(5);
    const segments = new Set<number>();
    for (const piece of c.strokes) {
      expect(piece.length).toBeLessThanOrEqual(66);
      for (let k = 1; k < piece.length; k++) {
        expect(piece[k][0]).toBe(piece[k - 1][0] + 1);
        segments.add(piece[k][0]);
      }
    }
    expect(segments.size).toBe(299);
    // Each piece but the first starts one segment back, so that its first join is drawn.
    for (let k = 1; k < c.strokes.length; k++) expect(c.strokes[k][0][0]).toBe(c.strokes[k - 1].at(-1)![0] - 1);
    expect(c.path().length).toBe(300);
  });

  it.each([
    ['a short line', 1.5, [], 100],
    ['a 1 px line', 1, [], 300],
    ['a dashed line', 1.5, [4, 2], 300],
  ] as const)('strokes %s as it is', (_name, width, dash, n) => {
    const c = recording_context(width, [...dash]);
    c.draw(n);
    expect(c.strokes.map((s) => s.length)).toEqual([n]);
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
