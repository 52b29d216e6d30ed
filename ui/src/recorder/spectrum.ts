// Spectra of recording blocks, computed in the page from the raw samples:
//   compute_block_spectrum     RMS or auto-power spectrum (Hann window, mean removed) of one
//                              block, converted between acceleration, velocity and displacement
//   compute_envelope_spectrum  the RMS spectrum of the AC envelope (Hilbert demodulation of a
//                              band, with integration or differentiation in the same step)
//   quantity_from_measure_mode the quantity of a block channel's measure-mode label
// Both spectrum functions throw an Error with the user's message when they cannot compute.

import { fft_any_length, type Samples } from './fft';
import { SPECTRUM_ERRORS as E } from './recorder_texts';

export type Quantity = 'A' | 'V' | 'D';
export type SpectrumType = 'rms' | 'auto_power' | 'envelope';

export const QUANTITIES: Record<Quantity, { order: number; scale: number; unit: string }> = {
  A: { order: 2, scale: 1, unit: 'm/s²' },
  V: { order: 1, scale: 0.001, unit: 'mm/s' },
  D: { order: 0, scale: 0.000001, unit: 'µm' },
};

export type SpectrumPoint = [number, number];

export interface BlockSpectrum {
  points: SpectrumPoint[];
  unit: string;
  df: number;
  fmax: number;
  integrationFloor: number | null;
  envelopeRms?: number;
  bandLow?: number;
  bandHigh?: number;
}

const MAX_SAMPLES = 1_048_576;

export function quantity_from_measure_mode(label: string | null | undefined): Quantity | null {
  switch (label) {
    case 'acceleration_m_s2':
      return 'A';
    case 'velocity_mm_s':
      return 'V';
    case 'displacement_um':
      return 'D';
    default:
      return null;
  }
}

const bad_size = (n: number, fs: number) => n < 4 || n > MAX_SAMPLES || !Number.isFinite(fs) || fs <= 0;

export function compute_block_spectrum(
  samples: Samples,
  fs: number,
  source: Quantity,
  target: Quantity,
  type: 'rms' | 'auto_power',
  floorHz?: number | null,
  fmaxHz?: number | null,
): BlockSpectrum {
  const n = samples.length;
  if (bad_size(n, fs)) throw new Error(E.blockSize);
  let mean = 0;
  for (let t = 0; t < n; t++) {
    const v = samples[t];
    if (!Number.isFinite(v)) throw new Error(E.blockSamples);
    mean += v / n;
  }
  const y = new Float64Array(n);
  let windowSum = 0;
  for (let t = 0; t < n; t++) {
    const w = 0.5 - 0.5 * Math.cos((2 * Math.PI * t) / n);
    windowSum += w;
    y[t] = (samples[t] - mean) * w;
  }
  const X = fft_any_length(y);
  const df = fs / n;
  const fmax = typeof fmaxHz === 'number' && Number.isFinite(fmaxHz) && fmaxHz > 0 ? Math.min(fs / 2, fmaxHz) : fs / 2;
  const p = QUANTITIES[target].order - QUANTITIES[source].order;
  const floor = p < 0 ? Math.max(df, typeof floorHz === 'number' && Number.isFinite(floorHz) ? floorHz : 0) : null;
  const gain = QUANTITIES[source].scale / QUANTITIES[target].scale;
  const points: SpectrumPoint[] = [];
  const last = Math.floor(n / 2);
  for (let k = 1; k <= last; k++) {
    const f = k * df;
    if (f > fmax + 1e-10 * df) break;
    if (floor !== null && f < floor) continue;
    const nyquist = n % 2 === 0 && k === n / 2;
    let value = 0;
    if (!(nyquist && p % 2 !== 0)) {
      const magnitude = Math.hypot(X.re[k], X.im[k]);
      value = (magnitude / windowSum) * (nyquist ? 1 : Math.SQRT2) * gain * Math.pow(2 * Math.PI * f, p);
    }
    points.push([f, type === 'auto_power' ? value * value : value]);
  }
  const unit = QUANTITIES[target].unit;
  return { points, unit: type === 'auto_power' ? `(${unit})²` : unit, df, fmax, integrationFloor: floor };
}

export function compute_envelope_spectrum(
  samples: Samples,
  fs: number,
  source: Quantity,
  envelope: Quantity,
  bandLowHz: number,
  bandHighHz: number,
  fmaxHz: number,
): BlockSpectrum {
  const n = samples.length;
  if (bad_size(n, fs)) throw new Error(E.envelopeSize);
  const df = fs / n;
  if (
    !Number.isFinite(bandLowHz) ||
    !Number.isFinite(bandHighHz) ||
    !Number.isFinite(fmaxHz) ||
    bandLowHz < df ||
    bandHighHz <= bandLowHz ||
    bandHighHz > fs / 2 ||
    fmaxHz < df ||
    fmaxHz > bandHighHz - bandLowHz
  ) {
    throw new Error(E.envelopeBand);
  }
  const copy = new Float64Array(n);
  for (let t = 0; t < n; t++) {
    const v = samples[t];
    if (!Number.isFinite(v)) throw new Error(E.envelopeSamples);
    copy[t] = v;
  }
  const X = fft_any_length(copy);
  const g = QUANTITIES[envelope].order - QUANTITIES[source].order;
  const c = QUANTITIES[source].scale / QUANTITIES[envelope].scale;
  const rotRe = Math.cos((g * Math.PI) / 2);
  const rotIm = Math.sin((g * Math.PI) / 2);
  const re = new Float64Array(n);
  const im = new Float64Array(n);
  let lines = 0;
  for (let k = 0; k < n; k++) {
    const f = k * df;
    if (k === 0 || k >= n / 2 || f < bandLowHz || f > bandHighHz) continue;
    lines++;
    // Positive frequencies of the band, doubled (the analytic signal), times (iω)^g.
    const gain = 2 * c * Math.pow(2 * Math.PI * f, g);
    const fr = gain * rotRe;
    const fi = gain * rotIm;
    re[k] = X.re[k] * fr - X.im[k] * fi;
    im[k] = X.re[k] * fi + X.im[k] * fr;
  }
  if (lines < 2) throw new Error(E.envelopeLines);
  // The inverse DFT through two forward transforms of real arrays.
  const A = fft_any_length(re);
  const B = fft_any_length(im);
  const e = new Float64Array(n);
  let mean = 0;
  for (let t = 0; t < n; t++) {
    e[t] = Math.hypot(A.re[t] + B.im[t], B.re[t] - A.im[t]) / n;
    mean += e[t] / n;
  }
  let power = 0;
  for (let t = 0; t < n; t++) {
    e[t] -= mean;
    power += e[t] * e[t];
  }
  const spectrum = compute_block_spectrum(e, fs, envelope, envelope, 'rms', null, fmaxHz);
  return { ...spectrum, envelopeRms: Math.sqrt(power / n), bandLow: bandLowHz, bandHigh: bandHighHz };
}
