// Fourier transforms of the recorder view, in double precision:
//   fft_radix2(re, im, inverse)  in-place transform of a power-of-two length
//   fft_any_length(x)            forward DFT of a real array of any length (chirp-z / Bluestein
//                                through three power-of-two transforms when n is no power of two)

export type Samples = Float64Array | number[];

function is_power_of_two(n: number): boolean {
  return n > 0 && (n & (n - 1)) === 0;
}

// Forward: X[k] = sum x[t] e^(-2πi k t / n); inverse with the opposite sign and division by n.
// The twiddle is advanced by repeated complex multiplication within each block.
export function fft_radix2(re: Samples, im: Samples, inverse = false): void {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    while (j & bit) {
      j ^= bit;
      bit >>= 1;
    }
    j ^= bit;
    if (i < j) {
      const tr = re[i];
      re[i] = re[j];
      re[j] = tr;
      const ti = im[i];
      im[i] = im[j];
      im[j] = ti;
    }
  }
  for (let size = 2; size <= n; size <<= 1) {
    const angle = ((inverse ? 2 : -2) * Math.PI) / size;
    const wr = Math.cos(angle);
    const wi = Math.sin(angle);
    const half = size >> 1;
    for (let start = 0; start < n; start += size) {
      let tr = 1;
      let ti = 0;
      for (let h = 0; h < half; h++) {
        const v = start + h;
        const g = v + half;
        const xr = tr * re[g] - ti * im[g];
        const xi = tr * im[g] + ti * re[g];
        re[g] = re[v] - xr;
        im[g] = im[v] - xi;
        re[v] += xr;
        im[v] += xi;
        const nr = tr * wr - ti * wi;
        ti = tr * wi + ti * wr;
        tr = nr;
      }
    }
  }
  if (inverse) {
    for (let i = 0; i < n; i++) {
      re[i] /= n;
      im[i] /= n;
    }
  }
}

export interface Spectrum {
  re: Samples;
  im: Samples;
}

// For a power-of-two length the given array is transformed in place and returned as `re`.
export function fft_any_length(x: Samples): Spectrum {
  const n = x.length;
  if (is_power_of_two(n)) {
    const im = new Float64Array(n);
    fft_radix2(x, im);
    return { re: x, im };
  }
  let m = 1;
  while (m < 2 * n - 1) m *= 2;
  const ar = new Float64Array(m);
  const ai = new Float64Array(m);
  const br = new Float64Array(m);
  const bi = new Float64Array(m);
  const cos = new Float64Array(n);
  const sin = new Float64Array(n);
  const twoN = 2 * n;
  for (let u = 0; u < n; u++) {
    // u² reduced modulo 2n keeps the angle small and exact for long blocks.
    const theta = (Math.PI * ((u * u) % twoN)) / n;
    const c = Math.cos(theta);
    const s = Math.sin(theta);
    cos[u] = c;
    sin[u] = s;
    ar[u] = x[u] * c;
    ai[u] = -x[u] * s;
    br[u] = c;
    bi[u] = s;
    if (u > 0) {
      br[m - u] = c;
      bi[m - u] = s;
    }
  }
  fft_radix2(ar, ai);
  fft_radix2(br, bi);
  for (let k = 0; k < m; k++) {
    const r = ar[k] * br[k] - ai[k] * bi[k];
    ai[k] = ar[k] * bi[k] + ai[k] * br[k];
    ar[k] = r;
  }
  fft_radix2(ar, ai, true);
  const re = new Float64Array(n);
  const im = new Float64Array(n);
  for (let k = 0; k < n; k++) {
    re[k] = ar[k] * cos[k] + ai[k] * sin[k];
    im[k] = ai[k] * cos[k] - ar[k] * sin[k];
  }
  return { re, im };
}
