import { describe, expect, it } from 'vitest';
import { fft_any_length, fft_radix2 } from './fft';
import {
  compute_block_spectrum,
  compute_envelope_spectrum,
  quantity_from_measure_mode,
  type Quantity,
} from './spectrum';

// The slow, obviously right transform.
function dft(x: number[], sign = -1): { re: number[]; im: number[] } {
  const n = x.length;
  const re: number[] = [];
  const im: number[] = [];
  for (let k = 0; k < n; k++) {
    let r = 0;
    let i = 0;
    for (let t = 0; t < n; t++) {
      const a = (sign * 2 * Math.PI * ((k * t) % n)) / n;
      r += x[t] * Math.cos(a);
      i += x[t] * Math.sin(a);
    }
    re.push(r);
    im.push(i);
  }
  return { re, im };
}

// A deterministic noise-like signal.
function signal(n: number): number[] {
  let s = 12345;
  return Array.from({ length: n }, () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648 - 0.5;
  });
}

const sine = (n: number, fs: number, hz: number, peak: number, phase = 0) =>
  Array.from({ length: n }, (_, t) => peak * Math.sin(2 * Math.PI * hz * (t / fs) + phase));

function maxError(a: ArrayLike<number>, b: ArrayLike<number>): number {
  let e = 0;
  for (let i = 0; i < a.length; i++) e = Math.max(e, Math.abs(a[i] - b[i]));
  return e;
}

describe('FFT', () => {
  it.each([1, 2, 3, 4, 7, 16, 1000, 1024])('matches a direct DFT for n = %i', (n) => {
    const x = signal(n);
    const want = dft(x);
    const got = fft_any_length(Float64Array.from(x));
    expect(maxError(got.re, want.re)).toBeLessThan(1e-9 * n);
    expect(maxError(got.im, want.im)).toBeLessThan(1e-9 * n);
  });

  it('inverts its forward transform', () => {
    const x = signal(64);
    const re = Float64Array.from(x);
    const im = new Float64Array(64);
    fft_radix2(re, im);
    fft_radix2(re, im, true);
    expect(maxError(re, x)).toBeLessThan(1e-12);
    expect(maxError(im, new Float64Array(64))).toBeLessThan(1e-12);
  });
});

describe('compute_block_spectrum', () => {
  const fs = 25600;
  const n = 4096; // df 6.25 Hz
  const at = (points: [number, number][], hz: number) => points.find(([f]) => Math.abs(f - hz) < 1e-9)?.[1];

  it('gives the RMS and the auto power of a sine exactly on a line, with the Hann main lobe beside it', () => {
    const x = sine(n, fs, 100, 1);
    const rms = compute_block_spectrum(x, fs, 'A', 'A', 'rms');
    expect(at(rms.points, 100)).toBeCloseTo(Math.SQRT1_2, 12);
    expect(at(rms.points, 93.75)).toBeCloseTo(Math.SQRT1_2 / 2, 12);
    expect(at(rms.points, 87.5)!).toBeLessThan(1e-12);
    expect(rms).toMatchObject({ unit: 'm/s²', df: 6.25, fmax: 12800, integrationFloor: null });
    expect(rms.points[0][0]).toBe(6.25);
    const power = compute_block_spectrum(x, fs, 'A', 'A', 'auto_power');
    expect(at(power.points, 100)).toBeCloseTo(0.5, 12);
    expect(power.unit).toBe('(m/s²)²');
  });

  it('has the same lines as a direct DFT for a block of 1000 samples', () => {
    const x = signal(1000);
    const got = compute_block_spectrum(x, 1000, 'A', 'A', 'rms');
    const mean = x.reduce((s, v) => s + v, 0) / 1000;
    const w = x.map((_, t) => 0.5 - 0.5 * Math.cos((2 * Math.PI * t) / 1000));
    const sum = w.reduce((s, v) => s + v, 0);
    const X = dft(x.map((v, t) => (v - mean) * w[t]));
    expect(got.points).toHaveLength(500);
    got.points.forEach(([f, v], i) => {
      const k = i + 1;
      expect(f).toBeCloseTo(k, 12);
      expect(v).toBeCloseTo((Math.hypot(X.re[k], X.im[k]) / sum) * (k === 500 ? 1 : Math.SQRT2), 12);
    });
  });

  // source, target, floorHz, expected value at 100 Hz, first line, integration floor
  const conversions: [Quantity, Quantity, number | undefined, number, number, number | null][] = [
    ['A', 'V', undefined, (Math.SQRT1_2 * 1000) / (2 * Math.PI * 100), 6.25, 6.25],
    ['A', 'V', 0, (Math.SQRT1_2 * 1000) / (2 * Math.PI * 100), 6.25, 6.25],
    ['A', 'V', 20, (Math.SQRT1_2 * 1000) / (2 * Math.PI * 100), 25, 20],
    ['A', 'D', NaN, (Math.SQRT1_2 * 1e6) / (2 * Math.PI * 100) ** 2, 6.25, 6.25],
    ['V', 'A', 50, (Math.SQRT1_2 * 2 * Math.PI * 100) / 1000, 6.25, null],
  ];
  it.each(conversions)('converts %s to %s (floor %s)', (source, target, floor, value, first, integrationFloor) => {
    const s = compute_block_spectrum(sine(n, fs, 100, 1), fs, source, target, 'rms', floor);
    expect(at(s.points, 100)).toBeCloseTo(value, 9);
    expect(s.points[0][0]).toBe(first);
    expect(s.integrationFloor).toBe(integrationFloor);
  });

  it('drops the Nyquist line of an odd order only', () => {
    const x = signal(16);
    const nyquist = (target: Quantity) => compute_block_spectrum(x, 16, 'A', target, 'rms').points.at(-1)!;
    expect(nyquist('V')).toEqual([8, 0]);
    expect(nyquist('D')[1]).toBeGreaterThan(0);
    expect(nyquist('A')[1]).toBeGreaterThan(0);
  });

  it('stops at fmax', () => {
    const s = compute_block_spectrum(sine(n, fs, 100, 1), fs, 'A', 'A', 'rms', null, 1000);
    expect(s.points.at(-1)![0]).toBe(1000);
    expect(s.points).toHaveLength(160);
    expect(s.fmax).toBe(1000);
  });

  it.each([
    [3, 100, 'Невалиден размер на FFT блока или Fs.'],
    [1_048_577, 100, 'Невалиден размер на FFT блока или Fs.'],
    [8, 0, 'Невалиден размер на FFT блока или Fs.'],
    [8, NaN, 'Невалиден размер на FFT блока или Fs.'],
  ])('refuses %i samples at fs %s', (count, rate, message) => {
    expect(() => compute_block_spectrum(new Float64Array(count), rate, 'A', 'A', 'rms')).toThrow(message);
  });

  it('accepts 4 samples and refuses a non-finite one', () => {
    expect(compute_block_spectrum([1, 2, 3, 4], 4, 'A', 'A', 'rms').points).toHaveLength(2);
    expect(() => compute_block_spectrum([1, NaN, 3, 4], 4, 'A', 'A', 'rms')).toThrow(
      'Блокът съдържа невалидни отсчети.',
    );
  });
});

describe('compute_envelope_spectrum', () => {
  const fs = 25600;
  const n = 4096;
  // A 2000 Hz carrier modulated by 25 % at 50 Hz (both on lines of 6.25 Hz).
  const am = Array.from(
    { length: n },
    (_, t) => (1 + 0.25 * Math.cos((2 * Math.PI * 50 * t) / fs)) * Math.cos((2 * Math.PI * 2000 * t) / fs),
  );

  it('finds the modulation in the envelope spectrum', () => {
    const s = compute_envelope_spectrum(am, fs, 'A', 'A', 1500, 2500, 200);
    const line = s.points.find(([f]) => f === 50)!;
    expect(line[1]).toBeCloseTo(0.25 / Math.SQRT2, 6);
    expect(s.envelopeRms).toBeCloseTo(0.25 / Math.SQRT2, 6);
    expect(s).toMatchObject({ bandLow: 1500, bandHigh: 2500, fmax: 200, unit: 'm/s²' });
    expect(s.points.at(-1)![0]).toBe(200);
  });

  it('integrates in the same step', () => {
    const a = compute_envelope_spectrum(am, fs, 'A', 'A', 1500, 2500, 200);
    const v = compute_envelope_spectrum(am, fs, 'A', 'V', 1500, 2500, 200);
    const at50 = (s: typeof a) => s.points.find(([f]) => f === 50)![1];
    // Around the carrier the velocity is about the acceleration × 1000 / (2π · 2000).
    expect(at50(v) / at50(a) / (1000 / (2 * Math.PI * 2000))).toBeCloseTo(1, 2);
    expect(v.unit).toBe('mm/s');
  });

  it.each([
    [1, 2500, 200, 'Невалидна лента на обвивката: проверете HPF, LPF и Fmax.'],
    [1500, 13000, 200, 'Невалидна лента на обвивката: проверете HPF, LPF и Fmax.'],
    [1500, 2500, 1001, 'Невалидна лента на обвивката: проверете HPF, LPF и Fmax.'],
    [1500, 1500, 200, 'Невалидна лента на обвивката: проверете HPF, LPF и Fmax.'],
    [1500, NaN, 200, 'Невалидна лента на обвивката: проверете HPF, LPF и Fmax.'],
    [1499, 1505.5, 6.25, 'Недостатъчно спектрални линии в демодулационната лента.'],
  ])('refuses the band %s–%s Hz with Fmax %s', (low, high, fmax, message) => {
    expect(() => compute_envelope_spectrum(am, fs, 'A', 'A', low, high, fmax)).toThrow(message);
  });

  it('refuses bad blocks and samples', () => {
    expect(() => compute_envelope_spectrum([1, 2, 3], fs, 'A', 'A', 10, 20, 5)).toThrow('Невалиден FFT блок или Fs.');
    expect(() => compute_envelope_spectrum([1, 2, Infinity, 4, 5, 6, 7, 8], 8, 'A', 'A', 1, 3.5, 1)).toThrow(
      'Невалидни отсчети.',
    );
  });
});

describe('quantity_from_measure_mode', () => {
  it.each([
    ['acceleration_m_s2', 'A'],
    ['velocity_mm_s', 'V'],
    ['displacement_um', 'D'],
    ['envelope', null],
    ['rectified_or_bearing_mode', null],
    ['unknown', null],
  ])('%s gives %s', (label, q) => expect(quantity_from_measure_mode(label)).toBe(q));
});
