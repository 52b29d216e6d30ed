// Fixtures of the report tests, written by code: a report's input, a font of fixed glyph widths
// for layout arithmetic, the Noto Sans files from the package, and a small image.

import regularInline from '@expo-google-fonts/noto-sans/400Regular/NotoSans_400Regular.ttf?inline';
import boldInline from '@expo-google-fonts/noto-sans/700Bold/NotoSans_700Bold.ttf?inline';
import { result } from '../analysis/frequency/test_results';
import type { FrequencyAnalysisReportInput, ReportImage } from './report_layout';
import type { MeasuringFont } from './report_wrap';

export function report_input(
  peakCount: number,
  overrides: Partial<FrequencyAnalysisReportInput> = {},
): FrequencyAnalysisReportInput {
  return {
    sourceFileName: 'pump 7.fft',
    sourceMeasurementTime: '05.03.2024 14:07:09',
    channel: { name: 'Channel 1', yUnit: 'mm/s', amplitudeType: 'Peak' },
    result: result(peakCount),
    rotationStatus: 'entered',
    displayAmplitudeType: 'RMS',
    spectrumXAxisUnit: 'Hz',
    language: 'en',
    chartImage: grey_image(4, 2),
    ...overrides,
  };
}

/** Every character is half the font size wide. */
export const FIXED_FONT: MeasuringFont = { widthOfTextAtSize: (text, size) => [...text].length * size * 0.5 };

/** The Noto Sans files of the package, as the page serves them. */
export function noto_sans(weight: 'regular' | 'bold'): Uint8Array {
  return base64_bytes(weight === 'regular' ? regularInline : boldInline);
}

/** Loads the report's fonts from the package, as the page loads them from its assets. */
export const package_fonts = async (url: string): Promise<Uint8Array> =>
  noto_sans(/NotoSans_700Bold/.test(url) ? 'bold' : 'regular');

function base64_bytes(dataUrl: string): Uint8Array {
  const binary = atob(dataUrl.slice(dataUrl.indexOf(',') + 1));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

export function same_bytes(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

/** A grey image of the given size. */
export function grey_image(width: number, height: number): ReportImage {
  return { width, height, rgb: new Uint8Array(width * height * 3).fill(0x80) };
}
