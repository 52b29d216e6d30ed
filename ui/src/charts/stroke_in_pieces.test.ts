import { describe, expect, it } from 'vitest';
import { stroke_in_pieces } from './stroke_in_pieces';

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
