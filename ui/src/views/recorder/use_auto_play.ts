// Auto play: the block steps on every interval through the recording, each move waiting for its
// block to be read, and stops at the last block and in the averaged ASA views.

import { useEffect } from 'react';
import type { RecorderSettingsPatch } from './recorder_settings';

export function useAutoPlay(p: {
  autoPlay: boolean;
  interval: number;
  spectrumOn: boolean;
  /** The recording's metadata, null without a recording. */
  metadata: unknown;
  averagedView: boolean;
  blockReading: boolean;
  /** The current block's channel once read: each one read times the next move anew. */
  blockChannel: unknown;
  blockStart: number;
  lastStart: number;
  step: number;
  patch: (p: RecorderSettingsPatch) => void;
}): void {
  const { autoPlay, interval, spectrumOn, metadata, averagedView, blockReading, blockChannel } = p;
  const { blockStart, lastStart, step, patch } = p;
  useEffect(() => {
    if (!autoPlay || !spectrumOn || !metadata || averagedView || blockReading || !blockChannel) return;
    const timer = setTimeout(() => {
      if (blockStart >= lastStart) patch({ autoPlay: false });
      else patch({ position: Math.min(lastStart, blockStart + step) });
    }, interval);
    return () => clearTimeout(timer);
  }, [
    autoPlay,
    spectrumOn,
    metadata,
    averagedView,
    blockReading,
    blockChannel,
    blockStart,
    lastStart,
    step,
    interval,
    patch,
  ]);
  useEffect(() => {
    if (averagedView) patch({ autoPlay: false });
  }, [averagedView, patch]);
}
