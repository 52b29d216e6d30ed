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

/** One component (order 1 to 4) of a RUCD channel: amplitude and phase (degrees) per row. */
export interface RucdOrder {
  order: number;
  amplitude: (number | null)[];
  phase: (number | null)[];
}

export interface RucdChannel {
  id: string;
  name: string;
  orders: RucdOrder[];
}

/** The run-up/coast-down record of read_rucd, handed whole to its view. */
export interface RucdMeasurement {
  rpm: (number | null)[];
  channels: RucdChannel[];
  amplitudeType: string;
  parameter: string;
  unit: string;
  wavMetadata?: { integratorMode?: number | null } | null;
}

export type AmplitudeType = 'Peak' | 'RMS';
export type SpectrumXAxisUnit = 'Hz' | 'RPM' | 'Orders';
export type ChartDisplayMode = 'overlay' | 'stacked';
export type CursorMode = 'peak' | 'normal' | 'relative' | 'off';
export type ChartGroupKey = 'time' | 'spectrum' | 'auxiliary' | 'analysis';
export type RotationStatus = 'measured' | 'entered';
export type ResolvedTheme = 'light' | 'dark';
export type ThemeMode = 'light' | 'dark' | 'system';
export type LanguageCode = 'bg' | 'en';
