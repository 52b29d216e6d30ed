// Fixtures of the tests of analysis results, written by code: results with a given number of
// significant peaks.

import type { FrequencyAnalysisResult, SignificantPeak } from '../../types/frequency_analysis';

const CLASSES = ['harmonic', 'non_synchronous', 'sub_synchronous', 'fractional', 'unclassified'];

export function peaks(count: number): SignificantPeak[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `peak-${i + 1}`,
    index: 20 * (i + 1),
    frequencyHz: 25 * (i + 1),
    amplitude: 2.5 / (i + 1),
    prominence: 2.4 / (i + 1),
    order: i + 1,
    classification: CLASSES[i % CLASSES.length],
    relation: `${i + 1}X`,
    deviationPercent: i % 2 === 0 ? 0 : -1.25,
  }));
}

export function result(
  peakCount: number,
  rotation: Partial<FrequencyAnalysisResult['rotation']> = {},
): FrequencyAnalysisResult {
  return {
    frequencyStepHz: 1.25,
    localCandidateCount: peakCount + 4,
    significantPeakCount: peakCount,
    rotation: {
      inputFrequencyHz: 25,
      inputRpm: 1500,
      resolvedFrequencyHz: 25,
      resolvedRpm: 1500,
      method: 'harmonic_fit',
      confidence: 'high',
      harmonicOrders: [1, 2, 3],
      harmonicCount: 3,
      fitErrorPercent: 0.125,
      ...rotation,
    },
    significantPeaks: peaks(peakCount),
    config: {
      globalThresholdRatio: 0.01,
      minProminenceRatio: 0.005,
      harmonicCandidateThresholdRatio: 0.002,
      harmonicClassificationToleranceBins: 0.75,
      prominenceHalfWindowBins: 10,
      prominenceGuardBins: 2,
      separationBins: 3,
    },
  };
}
