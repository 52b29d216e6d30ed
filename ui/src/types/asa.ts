// Records of the ASA commands: the request they all take, the stages and progress of a job, the
// result document and the averaged spectra of a channel.

/** The seven values that the page sends to every ASA command (a record type: command arguments take it). */
export type AsaRequest = {
  filePath: string;
  blockFrames: number;
  stepFrames: number;
  target: 'A' | 'V' | 'D';
  bandLowHz: number;
  bandHighHz: number;
  integrationFloorHz: number;
};

export type AsaStage =
  | 'spectra'
  | 'peakDetection'
  | 'peakTracking'
  | 'significance'
  | 'grouping'
  | 'consolidation'
  | 'prioritization'
  | 'scoring'
  | 'presentation';

export interface AsaProgress {
  jobId: string;
  stage: AsaStage;
  percent: number;
  blocks: { completed: number; total: number } | null;
}

export interface AsaPresentationGroup {
  id: string;
  class: string;
  referenceFrequencyHz: number | null;
  memberCount: number;
  groupEnergyPercent: number | null;
  priorityScore: number | null;
  reviewInterestScore: number | null;
  significantUncoveredEnergy: boolean;
  memberPeaks: { frequencyHz: number | null }[];
}

export interface AsaPresentationChannel {
  channelIndex: number;
  independentCount: number;
  relatedCount: number;
  independentCoveragePercent: number | null;
  uncoveredGroupedEnergyPercent: number | null;
  flaggedGroupCount: number;
  independent: AsaPresentationGroup[];
  related: AsaPresentationGroup[];
}

export interface AsaPresentation {
  schemaVersion: string;
  algorithmVersion: string;
  channels: AsaPresentationChannel[];
}

export interface AsaChannelSpectra {
  channelIndex: number;
  frequenciesHz: number[];
  peakHold: number[];
  linearAverage: number[];
  blockCount: number;
  frequencyResolutionHz: number;
  integrationFloorHz: number | null;
  unit: string;
}
