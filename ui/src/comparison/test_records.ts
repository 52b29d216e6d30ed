// Comparison file records for the page's unit tests.

import type { ComparisonChannelInfo, ComparisonFileMetadata } from '../types/comparison';
import { base_name } from '../format/file_name';

/** A listed file at `path` whose channels get the ids ch1, ch2, … unless given. */
export function file(
  path: string,
  channels: Partial<ComparisonChannelInfo>[],
  time: string | null = null,
): ComparisonFileMetadata {
  return {
    path,
    fileName: base_name(path),
    format: 'fft',
    dataKind: 'spectrum',
    measurementDateTime: time,
    channelCount: channels.length,
    channels: channels.map((c, i) => ({ id: `ch${i + 1}`, hasSpectrum: true, ...c })),
  };
}
