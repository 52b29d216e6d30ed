// How likely a peak is a resonance, judged from the phase around it: the rotation and
// monotonicity of the phase in a window around the peak, where it changes fastest, and the peak's
// prominence, weighed into a score out of 100 and a recommendation for the circle fit.

import { sample_position, sort_rucd_samples } from './samples';
import {
  EPSILON,
  clamp01,
  failure,
  type ResonanceAssessment,
  type ResonanceConfidence,
  type ResonancePeakCandidate,
  type RucdSample,
} from './types';

export interface AssessmentOptions {
  phasePointCount: number;
  minPhaseRotationDeg: number;
  strongPhaseRotationDeg: number;
  mediumScore: number;
  highScore: number;
}

export const DEFAULT_ASSESSMENT_OPTIONS: AssessmentOptions = {
  phasePointCount: 5,
  minPhaseRotationDeg: 30,
  strongPhaseRotationDeg: 120,
  mediumScore: 50,
  highScore: 75,
};

const WEIGHTS = { rotation: 0.4, monotonicity: 0.25, alignment: 0.2, prominence: 0.15 };
const MONOTONICITY_RAMP = [0.5, 0.95] as const;
const PROMINENCE_RAMP_END = 0.25;
const RECOMMENDED_ROTATION_DEG = 60;
const RECOMMENDED_MONOTONICITY = 0.8;

/** The count rounded, at least 3, made odd by adding 1. */
export function odd_window_size(count: number): number {
  const size = Math.max(3, Math.round(count));
  return size % 2 === 0 ? size + 1 : size;
}

/** [start, end) of up to `size` consecutive samples of `n`, centred on k, shifted inward at the ends. */
export function centered_window(k: number, n: number, size: number): [number, number] {
  const m = Math.min(size, n);
  let start = Math.max(0, k - Math.floor(m / 2));
  const end = Math.min(n, start + m);
  start = Math.max(0, end - m);
  return [start, end];
}

export function unwrap_phase_deg(phases: readonly number[]): number[] {
  const out: number[] = [];
  for (const p of phases) {
    if (out.length === 0) {
      out.push(p);
      continue;
    }
    const previous = out[out.length - 1];
    let u = p;
    while (u - previous > 180) u -= 360;
    while (u - previous < -180) u += 360;
    out.push(u);
  }
  return out;
}

export function median_of(values: readonly number[]): number {
  if (values.length === 0) return 0;
  const v = [...values].sort((a, b) => a - b);
  const mid = Math.floor(v.length / 2);
  return v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

export function assess_resonance(
  input: readonly RucdSample[],
  peak: ResonancePeakCandidate,
  options: AssessmentOptions = DEFAULT_ASSESSMENT_OPTIONS,
): ResonanceAssessment {
  const samples = sort_rucd_samples(input);
  const k = sample_position(samples, peak.sourceIndex);
  const minRotation = options.minPhaseRotationDeg;
  const strongRotation = Math.max(options.strongPhaseRotationDeg, minRotation + 1);
  const mediumScore = options.mediumScore;
  const highScore = Math.max(options.highScore, mediumScore + 1);

  const [start, end] = centered_window(k, samples.length, odd_window_size(options.phasePointCount));
  const window = samples.slice(start, end);
  if (window.length < 3) failure('At least 3 local samples are required for resonance assessment.');
  const m = window.length;
  const f = window.map((s) => s.frequencyHz);
  const u = unwrap_phase_deg(window.map((s) => s.phaseDeg));

  const phaseChangeDeg = u[m - 1] - u[0];
  let variation = 0;
  for (let j = 1; j < m; j++) variation += Math.abs(u[j] - u[j - 1]);
  const phaseMonotonicity = variation > EPSILON ? Math.min(1, Math.abs(phaseChangeDeg) / variation) : 0;

  // Steepest phase change among the inner samples (the second sample when none has a slope).
  let steepest = 1;
  let steepestSlope = -1;
  for (let j = 1; j < m - 1; j++) {
    const d = f[j + 1] - f[j - 1];
    if (!(Math.abs(d) > EPSILON)) continue;
    const slope = Math.abs((u[j + 1] - u[j - 1]) / d);
    if (slope > steepestSlope) {
      steepestSlope = slope;
      steepest = j;
    }
  }
  const maxPhaseSlopeHz = window[steepest].frequencyHz;
  const maxPhaseSlopeRpm = window[steepest].rpm;

  const alignment = Math.abs(maxPhaseSlopeHz - peak.frequencyHz);
  const steps: number[] = [];
  for (let j = 1; j < m; j++) {
    const step = f[j] - f[j - 1];
    if (step > EPSILON) steps.push(step);
  }
  const medianStep = Math.max(median_of(steps), EPSILON);

  const rotationScore = clamp01((Math.abs(phaseChangeDeg) - minRotation) / (strongRotation - minRotation));
  const monotonicityScore = clamp01(
    (phaseMonotonicity - MONOTONICITY_RAMP[0]) / (MONOTONICITY_RAMP[1] - MONOTONICITY_RAMP[0]),
  );
  const alignmentScore = clamp01(1 - alignment / (2 * medianStep));
  const prominenceScore = clamp01(peak.prominenceRatio / PROMINENCE_RAMP_END);
  const confidenceScore =
    100 *
    (WEIGHTS.rotation * rotationScore +
      WEIGHTS.monotonicity * monotonicityScore +
      WEIGHTS.alignment * alignmentScore +
      WEIGHTS.prominence * prominenceScore);
  const confidence: ResonanceConfidence =
    confidenceScore >= highScore ? 'high' : confidenceScore >= mediumScore ? 'medium' : 'low';
  const circleFitRecommended =
    confidence === 'high' ||
    (confidence === 'medium' &&
      Math.abs(phaseChangeDeg) >= RECOMMENDED_ROTATION_DEG &&
      phaseMonotonicity >= RECOMMENDED_MONOTONICITY &&
      alignment <= medianStep);

  return {
    peak,
    phaseChangeDeg,
    phaseMonotonicity,
    maxPhaseSlopeHz,
    maxPhaseSlopeRpm,
    confidenceScore,
    confidence,
    circleFitRecommended,
    phaseWindowSourceIndices: window.map((s) => s.sourceIndex),
  };
}
