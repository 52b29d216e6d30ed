import { describe, expect, it } from 'vitest';
import { ASA_REFUSAL, STATISTICS_REFUSAL, block_count, step_hint_text, suggest_step } from './step_hint';

const minutes = (m: number, fs: number) => m * 60 * fs;
const texts = {
  stepHint: 'overlap ≤ {overlap} %',
  stepHintBlock: 'block {block}, overlap ≤ {overlap} %',
  stepHintNone: 'shorter recording',
};

describe('step hint', () => {
  it('counts blocks as the back end does: the last block may run past the last step', () => {
    expect(block_count(10_000, 4096, 2048)).toBe(4);
    expect(block_count(4096, 4096, 2048)).toBe(1);
    expect(block_count(8192, 4096, 2048)).toBe(3);
  });

  it.each([
    // recording (frames), data channels, block size, overlap → the suggestion
    ['60 min at 25.6 kHz, 2 channels, fits', minutes(60, 25_600), 2, 4096, 50, null],
    [
      '60 min at 25.6 kHz, 4 channels: samples over the limit at 50 %',
      minutes(60, 25_600),
      4,
      4096,
      50,
      { blockSize: 4096, overlap: 25 },
    ],
    ['60 min at 25.6 kHz, 4 channels at 90 %', minutes(60, 25_600), 4, 4096, 90, { blockSize: 4096, overlap: 25 }],
    [
      '60 min at 51.2 kHz, 1 channel at 90 %: too many blocks',
      minutes(60, 51_200),
      1,
      4096,
      90,
      { blockSize: 4096, overlap: 50 },
    ],
    [
      '60 min at 51.2 kHz, 1 channel, block 1024: only a larger block fits',
      minutes(60, 51_200),
      1,
      1024,
      50,
      { blockSize: 2048, overlap: 0 },
    ],
    ['60 min at 51.2 kHz, 4 channels: no block size or overlap fits', minutes(60, 51_200), 4, 4096, 50, null],
    ['a short recording whose block is the whole recording', 3000, 1, 4096, 90, null],
  ])('%s', (_name, frames, channels, blockSize, overlap, want) => {
    expect(suggest_step(frames, blockSize, overlap, channels)).toEqual(want);
  });

  it('is shown only beside the two refusals, with the suggestion or the advice to shorten', () => {
    const long = { frames: minutes(60, 25_600), blockSize: 4096, overlap: 50, channels: 4 };
    expect(step_hint_text(STATISTICS_REFUSAL, texts, long)).toBe('overlap ≤ 25 %');
    expect(step_hint_text(ASA_REFUSAL, texts, long)).toBe('overlap ≤ 25 %');
    expect(
      step_hint_text(ASA_REFUSAL, texts, { ...long, blockSize: 1024, channels: 1, frames: minutes(60, 51_200) }),
    ).toBe('block 2048, overlap ≤ 0 %');
    expect(step_hint_text(ASA_REFUSAL, texts, { ...long, frames: minutes(60, 51_200) })).toBe('shorter recording');
    expect(step_hint_text('Statistics cancelled', texts, long)).toBeNull();
  });
});
