// The choices of the recorder's settings: the block sizes (the list that fits a recording and the
// size a recording starts with), the overlaps in percent and the auto-play intervals in ms.

export const OVERLAPS = [0, 25, 50, 75, 90] as const;
export const AUTO_PLAY_INTERVALS = [100, 200, 500, 1000] as const;
const BLOCK_SIZES = [1024, 2048, 4096, 8192, 16384, 32768, 65536];

export const initial_block_size = (sampleFrames: number): number => Math.min(4096, Math.max(1, sampleFrames));

// The sizes of the settings list that do not exceed max(4096, N), and the current size.
export function block_size_options(totalFrames: number, current: number): number[] {
  const limit = Math.max(4096, totalFrames);
  const sizes = BLOCK_SIZES.filter((s) => s <= limit);
  if (!sizes.includes(current)) sizes.push(current);
  return sizes.sort((a, b) => a - b);
}
