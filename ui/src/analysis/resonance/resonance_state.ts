// The steps of the resonance analysis as the RUCD view drives them: the samples of the analysis
// channel and component, the peak candidates, the selected peak, its assessment and the fit.

import { assess_resonance } from './assessment';
import { fit_resonance_circle } from './circle_fit';
import { find_resonance_peak_candidates } from './peaks';
import { build_rucd_samples } from './samples';
import {
  attempt,
  type ResonanceAssessment,
  type ResonanceFit,
  type ResonancePeakCandidate,
  type ResonanceQuantity,
  type RucdSample,
} from './types';
import type { RucdChannel, RucdMeasurement } from '../../types/measurement';
import { RucdDataFailure, rucd_order_data } from '../../chart_options/rucd/rucd_data';

/** What the Bode and Nyquist charts mark while the resonance panel is open. */
export interface ResonanceAnalysis {
  channelId: string;
  peak: ResonancePeakCandidate;
  assessment: ResonanceAssessment;
  fit?: ResonanceFit;
}

export const FIT_POINT_COUNTS = [5, 7, 9, 11] as const;

export interface AnalysisSamples {
  channel: RucdChannel | null;
  channelIndex: number;
  samples: RucdSample[];
  /** Why there are no samples (a missing component or a row that fails the checks). */
  message: string | null;
}

export function analysis_samples(m: RucdMeasurement, channelIndex: number, order: number): AnalysisSamples {
  const index = channelIndex >= 0 && channelIndex < m.channels.length ? channelIndex : 0;
  const channel = m.channels[index] ?? null;
  if (!channel) return { channel: null, channelIndex: index, samples: [], message: null };
  let data;
  try {
    data = rucd_order_data(channel, order);
  } catch (e) {
    if (e instanceof RucdDataFailure) return { channel, channelIndex: index, samples: [], message: e.message };
    throw e;
  }
  const built = attempt(() => build_rucd_samples(m.rpm, data.amplitude, data.phase));
  if ('message' in built) return { channel, channelIndex: index, samples: [], message: built.message };
  return { channel, channelIndex: index, samples: built.value, message: null };
}

export function peak_candidates(samples: RucdSample[]): ResonancePeakCandidate[] {
  if (samples.length < 3) return [];
  const found = attempt(() => find_resonance_peak_candidates(samples));
  return 'value' in found ? found.value : [];
}

export function selected_peak(candidates: ResonancePeakCandidate[], row: number | null): ResonancePeakCandidate | null {
  return candidates.find((c) => c.sourceIndex === row) ?? candidates[0] ?? null;
}

export function resonance_assessment(
  samples: RucdSample[],
  peak: ResonancePeakCandidate | null,
): ResonanceAssessment | null {
  if (!peak || samples.length < 3) return null;
  const a = attempt(() => assess_resonance(samples, peak));
  return 'value' in a ? a.value : null;
}

export interface FitOutcome {
  result: ResonanceFit | null;
  error: string | null;
}

export function resonance_fit(
  requested: boolean,
  samples: RucdSample[],
  peak: ResonancePeakCandidate | null,
  assessment: ResonanceAssessment | null,
  quantity: ResonanceQuantity | null,
  fitPointCount: number,
): FitOutcome {
  if (!requested || !peak || !assessment || !quantity) return { result: null, error: null };
  const fit = attempt(() => fit_resonance_circle(samples, peak, quantity, fitPointCount));
  return 'value' in fit ? { result: fit.value, error: null } : { result: null, error: fit.message };
}

export function resonance_analysis(
  channel: RucdChannel | null,
  peak: ResonancePeakCandidate | null,
  assessment: ResonanceAssessment | null,
  fit: ResonanceFit | null,
): ResonanceAnalysis | null {
  if (!channel || !peak || !assessment) return null;
  return fit ? { channelId: channel.id, peak, assessment, fit } : { channelId: channel.id, peak, assessment };
}
