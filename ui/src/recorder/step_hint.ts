// What to change when the back end refuses a whole-recording job as too large: the statistics
// table and the ASA analysis share one limit, on the number of blocks (at most 100,000) and on the
// samples they read (blocks × block frames × data channels at most 500,000,000), where
//   blocks = ceil((frames − block frames) / step) + 1.
// The step follows from the block size and the overlap, so the suggestion is the largest overlap
// of the settings list that fits, at the current block size or else at the least larger one.

import { block_geometry } from './block_geometry';
import { OVERLAPS, block_size_options } from './settings_choices';

export const MAX_TABLE_BLOCKS = 100_000;
export const MAX_TABLE_SAMPLES = 500_000_000;

/** The two refusals of that limit, exactly as the back end words them. */
export const STATISTICS_REFUSAL =
  'Too many blocks/sample operations for one table; increase step or reduce recording length';
export const ASA_REFUSAL = 'ASA recording too large for one analysis; use larger FFT step';

export function block_count(frames: number, blockFrames: number, stepFrames: number): number {
  return Math.ceil((frames - blockFrames) / stepFrames) + 1;
}

export function fits_one_table(frames: number, blockFrames: number, stepFrames: number, channels: number): boolean {
  const blocks = block_count(frames, blockFrames, stepFrames);
  return blocks <= MAX_TABLE_BLOCKS && blocks * blockFrames * channels <= MAX_TABLE_SAMPLES;
}

export interface StepSuggestion {
  blockSize: number;
  overlap: number;
}

/**
 * The settings that fit the recording: the current block size with the largest overlap that
 * fits, or the least larger block size of the list with its largest fitting overlap; null when
 * the current settings fit or nothing does.
 */
export function suggest_step(
  frames: number,
  blockSize: number,
  overlap: number,
  channels: number,
): StepSuggestion | null {
  const fits = (size: number, o: number) => {
    const g = block_geometry(size, frames, o, 0);
    return fits_one_table(frames, g.blockFrames, g.step, channels);
  };
  if (frames <= 0 || fits(blockSize, overlap)) return null;
  const sizes = block_size_options(frames, blockSize).filter((s) => s >= blockSize);
  for (const size of sizes) {
    const fitting = OVERLAPS.filter((o) => fits(size, o));
    // The overlaps ascend: the last that fits is the greatest.
    if (fitting.length > 0) return { blockSize: size, overlap: fitting[fitting.length - 1] };
  }
  return null;
}

export interface StepHintTexts {
  /** "{overlap}" is the overlap that fits at the current block size. */
  stepHint: string;
  /** "{block}" and "{overlap}": a larger block size and its overlap. */
  stepHintBlock: string;
  /** Nothing in the settings fits. */
  stepHintNone: string;
}

/** The hint shown beside one of the two refusals; null beside any other message. */
export function step_hint_text(
  error: string,
  texts: StepHintTexts,
  recording: { frames: number; blockSize: number; overlap: number; channels: number },
): string | null {
  if (error !== STATISTICS_REFUSAL && error !== ASA_REFUSAL) return null;
  const s = suggest_step(recording.frames, recording.blockSize, recording.overlap, recording.channels);
  if (!s) return texts.stepHintNone;
  const text = s.blockSize === recording.blockSize ? texts.stepHint : texts.stepHintBlock;
  return text.replace('{block}', String(s.blockSize)).replace('{overlap}', String(s.overlap));
}
