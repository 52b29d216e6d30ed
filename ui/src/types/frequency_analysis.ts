// Records of the frequency analysis as the page sends and receives them: the settings record,
// the analysis result of one spectrum with its running-speed estimate and significant peaks,
// and the page's filter of peak classes.

export interface FrequencyAnalysisSettings {
  globalThresholdRatio: number;
  minProminenceRatio: number;
  harmonicCandidateThresholdRatio: number;
  harmonicClassificationToleranceBins: number;
  prominenceHalfWindowBins: number;
  prominenceGuardBins: number;
  separationBins: number;
}

export interface RotationEstimate {
  inputFrequencyHz: number | null;
  inputRpm: number | null;
  resolvedFrequencyHz: number | null;
  resolvedRpm: number | null;
  method: string;
  confidence: string;
  harmonicOrders: number[];
  harmonicCount: number;
  fitErrorPercent: number | null;
}

export interface SignificantPeak {
  id: string;
  index: number;
  frequencyHz: number;
  amplitude: number;
  prominence: number;
  order: number | null;
  classification: string;
  relation: string | null;
  deviationPercent: number | null;
}

export interface FrequencyAnalysisResult {
  frequencyStepHz: number;
  localCandidateCount: number;
  significantPeakCount: number;
  rotation: RotationEstimate;
  significantPeaks: SignificantPeak[];
  config: FrequencyAnalysisSettings;
}

/** Analysis results by channel id. */
export type FrequencyAnalysisResults = Record<string, FrequencyAnalysisResult>;

export interface PeakClassVisibility {
  harmonic: boolean;
  nonSynchronous: boolean;
  subSynchronous: boolean;
  others: boolean;
}

export const ALL_PEAK_CLASSES: PeakClassVisibility = {
  harmonic: true,
  nonSynchronous: true,
  subSynchronous: true,
  others: true,
};
