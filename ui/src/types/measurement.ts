// Records of the open measurement as the reading commands return them. TXV and plain CSV
// measurements leave absent optional values out; Crystal Instruments records write them as null.

export type DataType = 'spectrum' | 'time' | 'rpm' | string;

export interface MeasurementChannel {
  id: string;
  name: string;
  dataType: DataType;
  x: (number | null)[];
  y: (number | null)[];
  xUnit?: string | null;
  yUnit?: string | null;
  amplitudeType?: string | null;
  storedRms?: number | null;
  sampleRate?: number | null;
  description?: string | null;
  metadata?: Record<string, string> | null;
}

export interface VdcReading {
  channelName: string;
  direction: string;
  accelerationOverallRms?: number | null;
  velocityPeak?: number | null;
  velocityPeakPeak?: number | null;
  velocityAverage?: number | null;
  velocityOverallRms?: number | null;
  velocityTrueRms?: number | null;
  actualRpm?: number | null;
  crestFactor?: number | null;
}

export interface Measurement {
  fileName: string;
  format?: string | null;
  channels: MeasurementChannel[];
  metadata?: Record<string, string> | null;
  warnings?: string[] | null;
  readings?: VdcReading[] | null;
}

export interface FftCsvSpectrum {
  data: { frequency: number; amplitude: number }[];
}

/** The RUCD record is handed whole to its view; this page only keeps it. */
export type RucdMeasurement = Record<string, unknown>;

export type AmplitudeType = 'Peak' | 'RMS';
export type SpectrumXAxisUnit = 'Hz' | 'RPM' | 'Orders';
export type ChartDisplayMode = 'overlay' | 'stacked';
export type CursorMode = 'peak' | 'normal' | 'relative' | 'off';
export type ChartGroupKey = 'time' | 'spectrum' | 'auxiliary' | 'analysis';
export type RotationStatus = 'measured' | 'entered';
export type ResolvedTheme = 'light' | 'dark';
export type ThemeMode = 'light' | 'dark' | 'system';
export type LanguageCode = 'bg' | 'en';
