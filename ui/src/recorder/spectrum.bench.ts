// Block spectra of the recorder view against the FFT they rest on (run: npx vitest bench --run).
// The references are the plain transforms of the same lengths; the spectrum adds the mean, the
// Hann window, the line scaling and, for other lengths, the chirp-z transform's three FFTs.
import { bench, describe } from 'vitest';
import { fft_any_length, fft_radix2 } from './fft';
import { compute_block_spectrum, compute_envelope_spectrum } from './spectrum';
import { decimate_plot_min_max } from '../chart_options/decimation';

const signal = (n: number) =>
  Float64Array.from({ length: n }, (_, t) => Math.sin((2 * Math.PI * 100 * t) / 25600) + 0.1 * Math.sin(t));

for (const n of [4096, 65536]) {
  describe(`${n} samples`, () => {
    const x = signal(n);
    bench('reference: fft_radix2', () => {
      fft_radix2(Float64Array.from(x), new Float64Array(n));
    });
    bench('compute_block_spectrum A → V', () => {
      compute_block_spectrum(x, 25600, 'A', 'V', 'rms');
    });
    bench('compute_envelope_spectrum', () => {
      compute_envelope_spectrum(x, 25600, 'A', 'A', 500, 5000, 200);
    });
    bench('decimate_plot_min_max to 3000 points', () => {
      decimate_plot_min_max(x, 0, 25600);
    });
  });
}

describe('50,000 samples (chirp-z)', () => {
  const x = signal(50000);
  bench('reference: fft_radix2 of 131,072', () => {
    fft_radix2(new Float64Array(131072), new Float64Array(131072));
  });
  bench('fft_any_length', () => {
    fft_any_length(Float64Array.from(x));
  });
  bench('compute_block_spectrum', () => {
    compute_block_spectrum(x, 25600, 'A', 'A', 'rms');
  });
});
