// Where the current block of a recording stands and how the controls move it: its frames, the
// last start, the step at an overlap, the position percent, the slider (0 .. 1000) and a step
// forward or back. Every rounding is to the nearest whole number with halves up.

const round_half_up = (x: number): number => Math.floor(x + 0.5);

export interface BlockGeometry {
  blockFrames: number; // B
  lastStart: number; // L
  step: number;
  start: number; // s
  end: number; // e
}

export function block_geometry(
  blockSize: number,
  totalFrames: number,
  overlap: number,
  position: number,
): BlockGeometry {
  const blockFrames = totalFrames === 0 ? blockSize : Math.min(blockSize, totalFrames);
  const lastStart = Math.max(0, totalFrames - blockFrames);
  const step = Math.max(1, round_half_up(blockFrames * (1 - overlap / 100)));
  const start = Math.min(lastStart, Math.max(0, position));
  return { blockFrames, lastStart, step, start, end: start + blockFrames };
}

export const position_percent = (start: number, lastStart: number): number =>
  lastStart === 0 ? 0 : round_half_up((100 * start) / lastStart);

export const slider_value = (start: number, lastStart: number): number =>
  lastStart === 0 ? 0 : round_half_up((1000 * start) / lastStart);

export const slider_position = (value: number, lastStart: number): number => round_half_up((lastStart * value) / 1000);

export const step_position = (start: number, step: number, direction: 1 | -1, lastStart: number): number =>
  Math.min(lastStart, Math.max(0, start + direction * step));
