// The current block's overall level and RPM as the spectrum title shows them.

import type { BlockSpectrum, Quantity, SpectrumType } from './spectrum';
import type { BlockStatisticsRow, RpmResult } from '../types/recorder';
import type { Samples } from './fft';

function raw_rms(samples: Samples): number | null {
  if (samples.length === 0) return null;
  let sum = 0;
  for (let i = 0; i < samples.length; i++) {
    const v = samples[i];
    if (!Number.isFinite(v)) return null;
    sum += v * v;
  }
  return Math.sqrt(sum / samples.length);
}

// Envelope: the AC envelope RMS; auto power: none; RMS of the recorded quantity: the statistics
// row's raw-sample RMS (or the samples' own); RMS of a converted quantity: from the spectrum
// lines, with the Hann window's noise-bandwidth factor 1.5.
export function block_level(args: {
  type: SpectrumType;
  spectrum: BlockSpectrum;
  source: Quantity;
  quantity: Quantity;
  samples: Samples;
  row: BlockStatisticsRow | null;
  channel: number;
}): number | null {
  const { type, spectrum } = args;
  if (type === 'envelope') return spectrum.envelopeRms ?? null;
  if (type === 'auto_power') return null;
  if (args.source === args.quantity) {
    if (args.row) {
      const v = args.row.channels?.[args.channel]?.rms;
      return typeof v === 'number' ? v : null;
    }
    return raw_rms(args.samples);
  }
  if (spectrum.points.length === 0) return null;
  let sum = 0;
  for (const [, v] of spectrum.points) sum += v * v;
  return Math.sqrt(sum / 1.5);
}

// The overlap-weighted mean RPM of the trend intervals (one pulse period around each midpoint)
// within [t0, t1], when they cover at least half of it.
export function trend_block_rpm(trend: RpmResult, t0: number, t1: number): number | null {
  const ppr = trend.pulsesPerRevolution;
  if (!(t1 > t0) || !(ppr > 0)) return null;
  let weighted = 0;
  let covered = 0;
  for (const p of trend.points) {
    const rpm = p.rpm;
    if (typeof rpm !== 'number' || !Number.isFinite(rpm) || rpm <= 0) continue;
    const h = 30 / (rpm * ppr);
    const from = p.timeSeconds - h;
    const to = p.timeSeconds + h;
    if (to <= t0) continue;
    const overlap = Math.max(0, Math.min(to, t1) - Math.max(from, t0));
    weighted += overlap * rpm;
    covered += overlap;
  }
  return covered > 0 && covered >= 0.5 * (t1 - t0) ? weighted / covered : null;
}
