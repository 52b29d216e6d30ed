import { describe, expect, it } from 'vitest';
import { build_rucd_samples } from './samples';
import { find_resonance_peak_candidates } from './peaks';
import { attempt, type RucdSample } from './types';
import { sdof_run } from './synthetic';

// Samples at 1, 2, 3 … Hz with the given amplitudes and phase 0.
function samples(amplitudes: number[]): RucdSample[] {
  return build_rucd_samples(
    amplitudes.map((_, i) => 60 * (i + 1)),
    amplitudes,
    amplitudes.map(() => 0),
  );
}
const rpms = (list: { rpm: number }[]) => list.map((c) => c.rpm);

describe('build_rucd_samples', () => {
  it('takes each row and sorts by frequency, equal speeds in row order', () => {
    const s = build_rucd_samples([1200, 600, 1200, 900], [1, 2, 3, 4], [10, 20, 30, 40]);
    expect(s.map((x) => x.sourceIndex)).toEqual([1, 3, 0, 2]);
    expect(s[0]).toEqual({ sourceIndex: 1, rpm: 600, frequencyHz: 10, amplitude: 2, phaseDeg: 20 });
  });

  it.each([
    [[60, 120], [1, 1, 1], [0, 0, 0], 'RUCD RPM, amplitude and phase arrays must have equal length.'],
    [[60, 120], [1, 1], [0, 0], 'Numerical extraction requires at least 3 samples.'],
    [[60, 0, 120], [1, 1, 1], [0, 0, 0], 'Invalid numerical sample at source index 1.'],
    [[60, 120, -5], [1, 1, 1], [0, 0, 0], 'Invalid numerical sample at source index 2.'],
    [[60, 120, 180], [1, -0.1, 1], [0, 0, 0], 'Invalid numerical sample at source index 1.'],
    [[60, 120, 180], [1, 1, 1], [0, 0, NaN], 'Invalid numerical sample at source index 2.'],
    [[null, 120, 180], [1, 1, 1], [0, 0, 0], 'Invalid numerical sample at source index 0.'],
    [[60, 120, 180], [1, 1, Infinity], [0, 0, 0], 'Invalid numerical sample at source index 2.'],
  ])('refuses %j %j %j', (rpm, amplitude, phase, message) => {
    expect(attempt(() => build_rucd_samples(rpm, amplitude, phase))).toEqual({ message });
  });

  it('keeps an amplitude of 0', () => {
    expect(build_rucd_samples([60, 120, 180], [0, 0, 0], [0, 0, 0])).toHaveLength(3);
  });
});

describe('find_resonance_peak_candidates', () => {
  it('finds the one resonance of a damped single-degree-of-freedom run', () => {
    const run = sdof_run(25, 0.02, 15, 35, 0.5);
    const peaks = find_resonance_peak_candidates(build_rucd_samples(run.rpm, run.amplitude, run.phase));
    expect(peaks).toHaveLength(1);
    expect(peaks[0]).toMatchObject({ rpm: 1500, sourceIndex: 20, sampleIndex: 20, relativeAmplitude: 1 });
    expect(peaks[0].prominenceRatio).toBeCloseTo(0.9375, 4);
  });

  it.each([
    ['a two-sample plateau gives two', [1, 2, 5, 5, 2, 1], [180, 240]],
    ['the first and last samples never', [9, 1, 3, 1, 9], [180]],
    ['a three-sample plateau gives its two edges', [1, 2, 3, 3, 3, 2, 1], [180, 300]],
    // prominence ratio of the middle peak between higher ones: (10 − 9.6) ÷ 10 = 0.04
    ['a peak with too little prominence dropped', [1, 11, 9.6, 10, 9.6, 11, 1], [120, 360]],
    // relative amplitude 0.04 of the small peak
    ['a peak too small beside the largest dropped', [0, 0.04, 0, 0, 1, 0], [300]],
    ['nothing without a positive amplitude', [0, 0, 0, 0], []],
  ])('%s', (_, amplitudes, want) => {
    expect(rpms(find_resonance_peak_candidates(samples(amplitudes)))).toEqual(want);
  });

  it('keeps the most prominent, listed by frequency', () => {
    // 13 peaks of heights 10 … 22 over a floor of 1, in a shuffled order of frequency.
    const heights = [17, 10, 22, 13, 19, 11, 21, 15, 12, 20, 14, 18, 16];
    const amplitudes = [1, ...heights.flatMap((h) => [h, 1])];
    const peaks = find_resonance_peak_candidates(samples(amplitudes));
    expect(peaks).toHaveLength(12);
    expect(peaks.map((p) => p.amplitude)).toEqual(heights.filter((h) => h !== 10));
    expect(
      find_resonance_peak_candidates(samples(amplitudes), {
        minProminenceRatio: 0.05,
        minRelativeAmplitude: 0.05,
        maxPeaks: 0,
      }).map((p) => p.amplitude),
    ).toEqual([22]);
  });

  it('ranks equal prominence by height, then by frequency', () => {
    // prominences 4, 4, 4: heights 6 (base 2), 5 (base 1), 5 (base 1)
    const peaks = find_resonance_peak_candidates(samples([1, 5, 1, 5, 1, 2, 6, 2]), {
      minProminenceRatio: 0.05,
      minRelativeAmplitude: 0.05,
      maxPeaks: 2,
    });
    expect(rpms(peaks)).toEqual([120, 420]);
  });
});
