// The recorder view's derived values: block frames, last start, step, position, the slider, the
// overview reads, the block-size list, the ASA request, names.
// Every rounding is to the nearest whole number with halves up.

import type { Quantity } from './spectrum';
import { base_name } from '../format/file_name';
import type { AsaRequest } from '../types/asa';

export const round_half_up = (x: number): number => Math.floor(x + 0.5);

export const OVERLAPS = [0, 25, 50, 75, 90] as const;
export const AUTO_PLAY_INTERVALS = [100, 200, 500, 1000] as const;
const BLOCK_SIZES = [1024, 2048, 4096, 8192, 16384, 32768, 65536];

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

export const initial_block_size = (sampleFrames: number): number => Math.min(4096, Math.max(1, sampleFrames));

export const position_percent = (start: number, lastStart: number): number =>
  lastStart === 0 ? 0 : round_half_up((100 * start) / lastStart);

export const slider_value = (start: number, lastStart: number): number =>
  lastStart === 0 ? 0 : round_half_up((1000 * start) / lastStart);

export const slider_position = (value: number, lastStart: number): number => round_half_up((lastStart * value) / 1000);

export const step_position = (start: number, step: number, direction: 1 | -1, lastStart: number): number =>
  Math.min(lastStart, Math.max(0, start + direction * step));

// The sizes of the settings list that do not exceed max(4096, N), and the current size.
export function block_size_options(totalFrames: number, current: number): number[] {
  const limit = Math.max(4096, totalFrames);
  const sizes = BLOCK_SIZES.filter((s) => s <= limit);
  if (!sizes.includes(current)) sizes.push(current);
  return sizes.sort((a, b) => a - b);
}

export interface OverviewWindow {
  start: number;
  count: number;
  maxPoints: number;
}

export const OVERVIEW_SINGLE_READ_LIMIT = 1_048_576;

// One read of a recording of up to 1,048,576 frames, else 80 windows of 768 frames spread over it.
export function overview_windows(totalFrames: number): { windows: OverviewWindow[]; complete: boolean } {
  if (totalFrames <= 0) return { windows: [], complete: true };
  if (totalFrames <= OVERVIEW_SINGLE_READ_LIMIT)
    return { windows: [{ start: 0, count: totalFrames, maxPoints: 3000 }], complete: true };
  const windows: OverviewWindow[] = [];
  for (let k = 0; k < 80; k++) {
    windows.push({
      start: Math.min(totalFrames - 768, Math.floor((k * (totalFrames - 768)) / 79)),
      count: 768,
      maxPoints: 40,
    });
  }
  return { windows, complete: false };
}

export function asa_request(
  filePath: string,
  geometry: Pick<BlockGeometry, 'blockFrames' | 'step'>,
  target: Quantity,
  metadata: { sampleRateHz: number; highPassHz: number; lowPassHz: number },
  integrationFloor: number,
): AsaRequest {
  const nyquist = metadata.sampleRateHz / 2;
  return {
    filePath,
    blockFrames: geometry.blockFrames,
    stepFrames: geometry.step,
    target,
    bandLowHz: Math.max(0, metadata.highPassHz),
    bandHighHz: metadata.lowPassHz > 0 ? Math.min(metadata.lowPassHz, nyquist) : nyquist,
    integrationFloorHz: integrationFloor,
  };
}

/** The request's own keys, in their order, of a record that may carry more. */
export const asa_request_keys = (r: AsaRequest): AsaRequest => ({
  filePath: r.filePath,
  blockFrames: r.blockFrames,
  stepFrames: r.stepFrames,
  target: r.target,
  bandLowHz: r.bandLowHz,
  bandHighHz: r.bandHighHz,
  integrationFloorHz: r.integrationFloorHz,
});

// The key order of the JSON text is the request's own, so equal requests give equal contexts.
export const asa_context = (r: AsaRequest): string => JSON.stringify(asa_request_keys(r));

export const recording_title_name = (path: string): string => (path ? base_name(path).replace(/\.wav$/i, '') : '—');
