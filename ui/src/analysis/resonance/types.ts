// Records of the resonance analysis of one channel and component of a run-up/coast-down
// measurement. Angles are in degrees unless a name says otherwise.

export interface Complex {
  re: number;
  im: number;
}

export interface RucdSample {
  sourceIndex: number; // row of the measurement
  rpm: number;
  frequencyHz: number; // rpm ÷ 60
  amplitude: number;
  phaseDeg: number;
}

export interface ResonancePeakCandidate extends RucdSample {
  sampleIndex: number; // position in the frequency-sorted samples
  prominence: number;
  prominenceRatio: number;
  relativeAmplitude: number;
}

export type ResonanceConfidence = 'high' | 'medium' | 'low';

export interface ResonanceAssessment {
  peak: ResonancePeakCandidate;
  phaseChangeDeg: number;
  phaseMonotonicity: number; // 0 … 1
  maxPhaseSlopeHz: number;
  maxPhaseSlopeRpm: number;
  confidenceScore: number; // 0 … 100
  confidence: ResonanceConfidence;
  circleFitRecommended: boolean;
  phaseWindowSourceIndices: number[];
}

export interface CircleGeometry {
  center: Complex;
  radius: number;
  fitErrorPercent: number;
  radialResidualRms: number;
}

export type FitQuality = 'excellent' | 'good' | 'fair' | 'poor';

export interface ResonanceFit {
  fitPointCount: number;
  fitPointSourceIndices: number[];
  geometry: CircleGeometry;
  fitQuality: FitQuality;
  resonanceFrequencyHz: number;
  resonanceRpm: number;
  resonanceAmplitude: number;
  resonancePhaseDeg: number; // 0 … 360
  estimatedDampingRatio: number;
  estimatedDampingPercent: number;
  qFactor: number;
  resonancePoint: Complex; // in the fit plane
}

export type ResonanceQuantity = 'acceleration' | 'velocity' | 'displacement';

export const EPSILON = 1e-12;

/** A failure of the analysis; its message is the text the user sees. */
export class ResonanceFailure extends Error {}

export function failure(message: string): never {
  throw new ResonanceFailure(message);
}

/** The value of `compute`, or the message of the analysis failure it raised. */
export function attempt<T>(compute: () => T): { value: T } | { message: string } {
  try {
    return { value: compute() };
  } catch (e) {
    if (e instanceof ResonanceFailure) return { message: e.message };
    throw e;
  }
}

export const clamp01 = (v: number): number => Math.min(1, Math.max(0, v));
