// The recorder commands' replies as the view reads them.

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

export const RECORDING_FILTERS = [{ name: 'WAV файлове', extensions: ['wav'] }];
