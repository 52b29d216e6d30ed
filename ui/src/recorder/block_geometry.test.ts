import { describe, expect, it } from 'vitest';
import { block_geometry, position_percent, slider_position, slider_value, step_position } from './block_geometry';

describe('block geometry', () => {
  it.each([
    // block size, N, overlap, position → B, L, step, s
    [4096, 1_000_000, 0, 0, 4096, 995_904, 4096, 0],
    [4096, 1_000_000, 25, 0, 4096, 995_904, 3072, 0],
    [4096, 1_000_000, 50, 10, 4096, 995_904, 2048, 10],
    [4096, 1_000_000, 75, -5, 4096, 995_904, 1024, 0],
    [4096, 1_000_000, 90, 2_000_000, 4096, 995_904, 410, 995_904],
    [4096, 3000, 50, 100, 3000, 0, 1500, 0],
    [1, 1, 90, 0, 1, 0, 1, 0],
    [4096, 0, 50, 0, 4096, 0, 2048, 0],
  ])('block %i of N %i at overlap %i %%, position %i', (size, n, overlap, position, B, L, step, s) => {
    expect(block_geometry(size, n, overlap, position)).toEqual({
      blockFrames: B,
      lastStart: L,
      step,
      start: s,
      end: s + B,
    });
  });

  it('moves the position by steps and the slider within 0 .. L', () => {
    expect(step_position(0, 2048, -1, 10_000)).toBe(0);
    expect(step_position(9000, 2048, 1, 10_000)).toBe(10_000);
    expect(step_position(0, 410, 1, 0)).toBe(0);
    expect([position_percent(0, 0), slider_value(0, 0), slider_value(5000, 10_000), position_percent(5, 1000)]).toEqual(
      [0, 0, 500, 1],
    );
    expect(slider_position(333, 10_001)).toBe(3330);
  });
});
