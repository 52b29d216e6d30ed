// Records of the recording commands as the page reads their replies: the probe of a recording,
// a block of frames, the tachometer's RPM trend and the block statistics.

export interface VibrationMetadata {
  sampleRateHz: number;
  highPassHz: number;
  lowPassHz: number;
  hasTacho: boolean;
  dataChannels: number;
  kohVersion: number;
}

export interface WavProbe {
  classification: string;
  sampleFrames: number;
  durationSeconds: number;
  vibration: VibrationMetadata | null;
  warnings: string[];
}

export interface WavBlockChannel {
  channelIndex: number;
  measureModeLabel: string;
  samples: number[]; // values the back end could not write as numbers arrive as null
}

export interface WavBlock {
  startFrame: number;
  frameCount: number;
  channels: WavBlockChannel[];
}

export interface RpmPoint {
  timeSeconds: number;
  rpm: number | null;
}

export interface RpmResult {
  pulsesPerRevolution: number;
  detectedPulses: number;
  rejectedPulses: number;
  invalidIntervals: number;
  validIntervals: number;
  plotDecimated: boolean;
  points: RpmPoint[];
}

export interface SignalStatistics {
  rms: number | null;
  peak: number | null;
  crestFactor: number | null;
  kurtosis: number | null;
}

export interface BlockStatisticsRow {
  startFrame: number;
  timeSeconds: number;
  rpm: number | null;
  rpmCoverage: number;
  channels: SignalStatistics[];
  a: SignalStatistics[];
  v: SignalStatistics[];
  d: SignalStatistics[];
}

/** The reply of recorder_read_avd_statistics as its JSON text reads. */
export interface BlockStatisticsReply {
  hasTacho: boolean;
  channelLabels: string[];
  rows: BlockStatisticsRow[];
}
