// Amplitude peaks of a component over frequency: local maxima with their prominence, the most
// prominent ones kept and listed by frequency.

import { sort_rucd_samples } from './samples';
import { EPSILON, type ResonancePeakCandidate, type RucdSample } from './types';

export interface PeakOptions {
  minProminenceRatio: number;
  minRelativeAmplitude: number;
  maxPeaks: number;
}

export const DEFAULT_PEAK_OPTIONS: PeakOptions = { minProminenceRatio: 0.05, minRelativeAmplitude: 0.05, maxPeaks: 12 };

// The smallest amplitude met walking from `from` by `step`, stopping after the first sample above h.
function base_walk(a: readonly number[], from: number, step: number, h: number): number {
  let lowest = Infinity;
  for (let j = from; j >= 0 && j < a.length; j += step) {
    lowest = Math.min(lowest, a[j]);
    if (a[j] > h) break;
  }
  return lowest;
}

export function find_resonance_peak_candidates(
  input: readonly RucdSample[],
  options: PeakOptions = DEFAULT_PEAK_OPTIONS,
): ResonancePeakCandidate[] {
  const samples = sort_rucd_samples(input);
  const a = samples.map((s) => s.amplitude);
  const largest = a.reduce((m, v) => Math.max(m, v), -Infinity);
  if (!(largest > 0)) return [];
  const kept: ResonancePeakCandidate[] = [];
  for (let k = 1; k < samples.length - 1; k++) {
    const h = a[k];
    const localMax = h >= a[k - 1] && h >= a[k + 1] && (h > a[k - 1] || h > a[k + 1]);
    if (!localMax) continue;
    const base = Math.max(base_walk(a, k - 1, -1, h), base_walk(a, k + 1, 1, h));
    const prominence = Math.max(0, h - base);
    const prominenceRatio = prominence / Math.max(h, EPSILON);
    const relativeAmplitude = h / largest;
    if (prominenceRatio >= options.minProminenceRatio && relativeAmplitude >= options.minRelativeAmplitude) {
      kept.push({ ...samples[k], sampleIndex: k, prominence, prominenceRatio, relativeAmplitude });
    }
  }
  kept.sort((x, y) => y.prominence - x.prominence || y.amplitude - x.amplitude || x.frequencyHz - y.frequencyHz);
  return kept
    .slice(0, Math.max(1, Math.floor(options.maxPeaks)))
    .sort((x, y) => x.frequencyHz - y.frequencyHz || x.sampleIndex - y.sampleIndex);
}
