// Fixtures of the report tests, written by code: analysis results with a given number of peaks,
// a font of fixed glyph widths for layout arithmetic, the Noto Sans files from the package, and
// a small PNG image.

import { readFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import type { FrequencyAnalysisResult, SignificantPeak } from '../views/frequency/analysis_types';
import type { FrequencyAnalysisReportInput, MeasuringFont } from './report_layout';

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

export function result(peakCount: number, rotation: Partial<FrequencyAnalysisResult['rotation']> = {}): FrequencyAnalysisResult {
  return {
    frequencyStepHz: 1.25,
    localCandidateCount: peakCount + 4,
    significantPeakCount: peakCount,
    rotation: {
      inputFrequencyHz: 25, inputRpm: 1500, resolvedFrequencyHz: 25, resolvedRpm: 1500, method: 'harmonic_fit',
      confidence: 'high', harmonicOrders: [1, 2, 3], harmonicCount: 3, fitErrorPercent: 0.125, ...rotation,
    },
    significantPeaks: peaks(peakCount),
    config: {
      globalThresholdRatio: 0.01, minProminenceRatio: 0.005, harmonicCandidateThresholdRatio: 0.002,
      harmonicClassificationToleranceBins: 0.75, prominenceHalfWindowBins: 10, prominenceGuardBins: 2, separationBins: 3,
    },
  };
}

export function report_input(peakCount: number, overrides: Partial<FrequencyAnalysisReportInput> = {}): FrequencyAnalysisReportInput {
  return {
    sourceFileName: 'pump 7.fft',
    sourceMeasurementTime: '05.03.2024 14:07:09',
    channel: { name: 'Channel 1', yUnit: 'mm/s', amplitudeType: 'Peak' },
    result: result(peakCount),
    rotationStatus: 'entered',
    displayAmplitudeType: 'RMS',
    spectrumXAxisUnit: 'Hz',
    language: 'en',
    chartImageDataUrl: png_data_url(4, 2),
    ...overrides,
  };
}

/** Every character is half the font size wide. */
export const FIXED_FONT: MeasuringFont = { widthOfTextAtSize: (text, size) => [...text].length * size * 0.5 };

export function noto_sans(weight: 'regular' | 'bold'): Uint8Array {
  const file = weight === 'regular' ? '400Regular/NotoSans_400Regular.ttf' : '700Bold/NotoSans_700Bold.ttf';
  return new Uint8Array(readFileSync(new URL(`../../node_modules/@expo-google-fonts/noto-sans/${file}`, import.meta.url)));
}

/** Loads the report's fonts from the package, as the page loads them from its assets. */
export const package_fonts = async (url: string): Promise<Uint8Array> =>
  noto_sans(/NotoSans_700Bold/.test(url) ? 'bold' : 'regular');

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** A grey RGB PNG of the given size as a data URL. */
export function png_data_url(width: number, height: number): string {
  const chunk = (type: string, data: Uint8Array) => {
    const body = new Uint8Array([...Buffer.from(type, 'latin1'), ...data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    out.set(body, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc(height * (1 + width * 3), 0x80);
  for (let y = 0; y < height; y++) rows[y * (1 + width * 3)] = 0;
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', new Uint8Array()),
  ]);
  return `data:image/png;base64,${png.toString('base64')}`;
}
