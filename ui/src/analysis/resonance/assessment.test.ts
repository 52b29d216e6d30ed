import { describe, expect, it } from 'vitest';
import { assess_resonance, centered_window, median_of, odd_window_size, unwrap_phase_deg } from './assessment';
import { build_rucd_samples } from './samples';
import { find_resonance_peak_candidates } from './peaks';
import { attempt, type ResonancePeakCandidate, type RucdSample } from './types';
import { sdof_run } from './synthetic';

describe('windows', () => {
  it.each([
    [5, 5],
    [4, 5],
    [4.4, 5],
    [6.6, 7],
    [1, 3],
    [-2, 3],
    [11, 11],
  ])('odd_window_size(%d) = %d', (count, size) => expect(odd_window_size(count)).toBe(size));

  it.each([
    [5, 11, 5, [3, 8]],
    [0, 11, 5, [0, 5]],
    [1, 11, 5, [0, 5]],
    [10, 11, 5, [6, 11]],
    [2, 4, 7, [0, 4]],
  ])('centered_window(%d, %d, %d)', (k, n, size, want) => expect(centered_window(k, n, size)).toEqual(want));

  it('unwraps and takes medians', () => {
    expect(unwrap_phase_deg([170, -170, -150, -130, -110])).toEqual([170, 190, 210, 230, 250]);
    expect(unwrap_phase_deg([10, 400, -700])).toEqual([10, 40, 20]);
    expect([median_of([]), median_of([3, 1, 2]), median_of([4, 1, 3, 2])]).toEqual([0, 2, 2.5]);
  });
});

// Five samples at 1 … 5 Hz with the given unwrapped phases, the middle one the candidate.
function windowCase(
  phases: number[],
  prominenceRatio: number,
): { samples: RucdSample[]; peak: ResonancePeakCandidate } {
  const samples = build_rucd_samples([60, 120, 180, 240, 300], [1, 2, 3, 2, 1], phases);
  return { samples, peak: { ...samples[2], sampleIndex: 2, prominence: 1, prominenceRatio, relativeAmplitude: 1 } };
}

describe('assess_resonance', () => {
  it('rates the resonance of a single-degree-of-freedom run high', () => {
    const run = sdof_run(25, 0.02, 15, 35, 0.5);
    const samples = build_rucd_samples(run.rpm, run.amplitude, run.phase);
    const a = assess_resonance(samples, find_resonance_peak_candidates(samples)[0]);
    expect(a).toMatchObject({
      confidenceScore: 100,
      confidence: 'high',
      circleFitRecommended: true,
      phaseMonotonicity: 1,
      maxPhaseSlopeHz: 25,
      maxPhaseSlopeRpm: 1500,
      phaseWindowSourceIndices: [18, 19, 20, 21, 22],
    });
    expect(a.phaseChangeDeg).toBeCloseTo(-126.89, 2);
  });

  it('finds the phase change across the ±180° seam', () => {
    const { samples, peak } = windowCase([170, -170, -150, -130, -110], 1);
    const a = assess_resonance(samples, peak);
    expect([a.phaseChangeDeg, a.phaseMonotonicity]).toEqual([80, 1]);
  });

  // Rotation 60°, steepest at the peak, prominence ratio 0.05; the backward step a sets the
  // monotonicity 60 ÷ (60 + 2a).
  it.each([
    [7.5, 0.8, 53, 'medium', true],
    [(60 / 0.79 - 60) / 2, 0.79, 52.4, 'medium', false],
  ])('a backward step of %d gives monotonicity %d', (a, mu, score, confidence, recommended) => {
    const { samples, peak } = windowCase([0, -a, 30 - a, 60 - a, 60], 0.05);
    const r = assess_resonance(samples, peak);
    expect(r.phaseMonotonicity).toBeCloseTo(mu, 12);
    expect(r.maxPhaseSlopeHz).toBe(3);
    expect(r.confidenceScore).toBeCloseTo(score, 1);
    expect([r.confidence, r.circleFitRecommended]).toEqual([confidence, recommended]);
  });

  it('scores a flat phase low and a misaligned steepest change lower', () => {
    const flat = windowCase([10, 10, 10, 10, 10], 0.5);
    expect(assess_resonance(flat.samples, flat.peak)).toMatchObject({
      phaseMonotonicity: 0,
      confidence: 'low',
      circleFitRecommended: false,
      maxPhaseSlopeHz: 2,
    });
    // steepest at 4 Hz, one step beside the peak: alignment score 1 − 1 ÷ 2
    const off = windowCase([0, 5, 10, 100, 120], 1);
    const r = assess_resonance(off.samples, off.peak);
    expect(r.maxPhaseSlopeHz).toBe(4);
    expect(r.confidenceScore).toBeCloseTo(100 * (0.4 * 1 + 0.25 * 1 + 0.2 * 0.5 + 0.15 * 1), 9);
  });

  it('raises the strong rotation and the high score above their lower limits', () => {
    const { samples, peak } = windowCase([0, -7.5, 22.5, 52.5, 60], 0.05);
    const r = assess_resonance(samples, peak, {
      phasePointCount: 5,
      minPhaseRotationDeg: 59.5,
      strongPhaseRotationDeg: 10,
      mediumScore: 59,
      highScore: 0,
    });
    // rotation 60° on a ramp from 59.5° to 60.5°: 0.4 × 0.5, then 16.7 + 20 + 3; high from 60
    expect(r.confidenceScore).toBeCloseTo(59.67, 2);
    expect(r.confidence).toBe('medium');
  });

  it('refuses a candidate of other samples', () => {
    const { samples, peak } = windowCase([0, 1, 2, 3, 4], 1);
    expect(attempt(() => assess_resonance(samples, { ...peak, sourceIndex: 9 }))).toEqual({
      message: 'Peak candidate does not belong to the supplied samples.',
    });
  });
});
