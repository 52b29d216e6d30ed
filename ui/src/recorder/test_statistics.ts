// Fixtures of the statistics tests, written by code: a channel's statistics and a small table.

import type { SignalStatistics } from '../types/recorder';
import { statistics_table_of_reply, type BlockStatisticsTable } from './statistics';

export const stats = (
  rms: number | null,
  peak: number | null,
  crestFactor: number | null,
  kurtosis: number | null,
): SignalStatistics => ({ rms, peak, crestFactor, kurtosis });

/** A table of two rows, with or without a tachometer. */
export function statistics_fixture(hasTacho: boolean): BlockStatisticsTable {
  const row = (startFrame: number, timeSeconds: number, rpm: number | null, a: SignalStatistics) => ({
    startFrame,
    timeSeconds,
    rpm,
    rpmCoverage: 1,
    channels: [a],
    a: [a],
    v: [stats(10, 20, 2, 3)],
    d: [stats(100, 200, 2, 3)],
  });
  return statistics_table_of_reply({
    hasTacho,
    channelLabels: ['acceleration_m_s2'],
    rows: [row(0, 0.08, 1500, stats(0.5, 1.5e-7, 3, null)), row(2048, 0.16, null, stats(1, 2e21, 2, 4))],
  });
}
