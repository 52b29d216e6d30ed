import { describe, expect, it } from 'vitest';
import { block_level, trend_block_rpm } from './block_level';
import type { RpmResult } from '../types/recorder';
import type { BlockSpectrum } from './spectrum';

const spectrum = (values: number[], envelopeRms?: number): BlockSpectrum => ({
  points: values.map((v, i) => [i + 1, v]),
  unit: 'm/s²',
  df: 1,
  fmax: 10,
  integrationFloor: null,
  envelopeRms,
});
const row = {
  startFrame: 0,
  timeSeconds: 0,
  rpm: 1000,
  rpmCoverage: 1,
  channels: [
    { rms: 9, peak: 1, crestFactor: 1, kurtosis: 1 },
    { rms: 7, peak: 1, crestFactor: 1, kurtosis: 1 },
  ],
  a: [],
  v: [],
  d: [],
};

describe('block level', () => {
  const base = {
    spectrum: spectrum([3, 4]),
    source: 'A' as const,
    quantity: 'A' as const,
    samples: [1, -1, 1, -1],
    row: null,
    channel: 1,
  };
  it.each([
    ['envelope', { type: 'envelope' as const, spectrum: spectrum([1], 0.25) }, 0.25],
    ['auto power', { type: 'auto_power' as const }, null],
    ['rms of the recorded quantity from the statistics row', { type: 'rms' as const, row }, 7],
    ['rms of the recorded quantity from the samples', { type: 'rms' as const }, 1],
    ['rms with a non-finite sample', { type: 'rms' as const, samples: [1, NaN] }, null],
    [
      'rms of a converted quantity from the lines',
      { type: 'rms' as const, quantity: 'V' as const },
      Math.sqrt(25 / 1.5),
    ],
    [
      'rms of a converted quantity without lines',
      { type: 'rms' as const, quantity: 'V' as const, spectrum: spectrum([]) },
      null,
    ],
  ])('%s', (_name, over, want) => {
    expect(block_level({ ...base, ...over })).toBe(want);
  });
});

describe('block RPM from the trend', () => {
  // 1000 rpm at one pulse per revolution: intervals of 0.06 s centred on their midpoints.
  const trend = (times: number[], rpm: number | null = 1000): RpmResult => ({
    pulsesPerRevolution: 1,
    detectedPulses: 0,
    rejectedPulses: 0,
    invalidIntervals: 0,
    validIntervals: times.length,
    plotDecimated: false,
    points: times.map((timeSeconds) => ({ timeSeconds, rpm })),
  });
  it('weights the covered intervals and needs half of the block', () => {
    expect(trend_block_rpm(trend([0.03, 0.09, 0.15]), 0, 0.16)).toBe(1000);
    // Intervals cover 0.07 s of a block of 0.16 s: below 50 %.
    expect(trend_block_rpm(trend([0.04]), 0, 0.16)).toBeNull();
    expect(trend_block_rpm(trend([0.04, 0.1]), 0.01, 0.16)).toBe(1000);
    expect(trend_block_rpm(trend([0.03, 0.09], null), 0, 0.1)).toBeNull();
    expect(trend_block_rpm(trend([0.03]), 0.1, 0.1)).toBeNull();
  });
});
