import { describe, expect, it } from 'vitest';
import {
  fit_circle_algebraic,
  fit_circle_geometric,
  fit_phase_slope_agreement,
  fit_resonance_circle,
  frequencies_coincide,
  from_fit_plane,
  polar,
  rate_fit_quality,
  signed_angle,
  solve_3x3,
  to_fit_plane,
} from './circle_fit';
import { build_rucd_samples } from './samples';
import { find_resonance_peak_candidates } from './peaks';
import { attempt, type Complex, type ResonancePeakCandidate, type RucdSample } from './types';
import { sdof_run, type SyntheticRun } from './synthetic';

// A small deterministic generator, so the cases are the same on every run.
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

// Cramer's rule.
function cramer(m: number[][], v: number[]): number[] {
  const det = (a: number[][]) =>
    a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
    a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
    a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  const d = det(m);
  return [0, 1, 2].map((c) => det(m.map((row, i) => row.map((x, j) => (j === c ? v[i] : x)))) / d);
}

// The circle nearest to the points in the radial sense by brute force: for a centre the best
// radius is the mean distance; the centre is found on ever finer grids around the best one.
function reference_circle(points: Complex[]): { cx: number; cy: number; r: number } {
  const cost = (cx: number, cy: number) => {
    const d = points.map((p) => Math.hypot(p.re - cx, p.im - cy));
    const r = d.reduce((a, b) => a + b, 0) / d.length;
    return { r, e: d.reduce((a, x) => a + (x - r) ** 2, 0) };
  };
  const extent = (values: number[]) => [
    values.reduce((a, b) => Math.min(a, b)),
    values.reduce((a, b) => Math.max(a, b)),
  ];
  const [x0, x1] = extent(points.map((p) => p.re));
  const [y0, y1] = extent(points.map((p) => p.im));
  let [cx, cy] = [(x0 + x1) / 2, (y0 + y1) / 2];
  let span = 4 * Math.max(x1 - x0, y1 - y0);
  for (let round = 0; round < 60; round++) {
    let best = { cx, cy, e: cost(cx, cy).e };
    for (let i = -20; i <= 20; i++) {
      for (let j = -20; j <= 20; j++) {
        const [x, y] = [cx + (i * span) / 20, cy + (j * span) / 20];
        const e = cost(x, y).e;
        if (e < best.e) best = { cx: x, cy: y, e };
      }
    }
    [cx, cy] = [best.cx, best.cy];
    span /= 4;
  }
  return { cx, cy, r: cost(cx, cy).r };
}

const samplesOf = (run: SyntheticRun) => build_rucd_samples(run.rpm, run.amplitude, run.phase);
const firstPeak = (samples: RucdSample[]) => find_resonance_peak_candidates(samples)[0];

// Measured samples (1 Hz apart from `fromHz`) whose fit-plane points are `points`.
function samples_at(
  points: Complex[],
  quantity: string,
  fromHz = 10,
): { samples: RucdSample[]; peak: ResonancePeakCandidate } {
  const z = points.map((p, i) => from_fit_plane(p, fromHz + i, quantity));
  const samples = build_rucd_samples(
    points.map((_, i) => 60 * (fromHz + i)),
    z.map((v) => Math.hypot(v.re, v.im)),
    z.map((v) => (Math.atan2(v.im, v.re) * 180) / Math.PI),
  );
  const k = Math.floor(points.length / 2);
  return { samples, peak: { ...samples[k], sampleIndex: k, prominence: 1, prominenceRatio: 1, relativeAmplitude: 1 } };
}

describe('linear solve and circles', () => {
  it('solves as Cramer’s rule does', () => {
    const next = random(7);
    for (let n = 0; n < 50; n++) {
      const m = [0, 1, 2].map(() => [0, 1, 2].map(() => next() * 10 - 5)) as [
        [number, number, number],
        [number, number, number],
        [number, number, number],
      ];
      const v = [next(), next(), next()] as [number, number, number];
      const want = cramer(m, v);
      solve_3x3(m, v).forEach((x, i) => expect(x).toBeCloseTo(want[i], 8));
    }
    expect(
      attempt(() =>
        solve_3x3(
          [
            [1, 2, 3],
            [2, 4, 6],
            [0, 0, 1],
          ],
          [1, 2, 3],
        ),
      ),
    ).toEqual({ message: 'Circle Fit failed: singular 3x3 system.' });
  });

  it('fits points on a circle exactly, and noisy points as the brute-force search does', () => {
    const exact = [0.3, 1.1, 2.0, 2.9].map((a) => ({ re: 2 + 0.5 * Math.cos(a), im: -1 + 0.5 * Math.sin(a) }));
    const algebraic = fit_circle_algebraic(exact);
    [algebraic.cx, algebraic.cy, algebraic.r].forEach((x, i) => expect(x).toBeCloseTo([2, -1, 0.5][i], 12));

    const next = random(11);
    for (const [arc, noise] of [
      [Math.PI, 0.02],
      [Math.PI / 3, 0.01],
      [2 * Math.PI, 0.05],
    ]) {
      const points = Array.from({ length: 9 }, (_, i) => {
        const a = (arc * i) / 8;
        const r = 1 + noise * (next() * 2 - 1);
        return { re: 0.4 + r * Math.cos(a), im: 0.7 + r * Math.sin(a) };
      });
      const g = fit_circle_geometric(points);
      const ref = reference_circle(points);
      expect(g.center.re).toBeCloseTo(ref.cx, 6);
      expect(g.center.im).toBeCloseTo(ref.cy, 6);
      expect(g.radius).toBeCloseTo(ref.r, 6);
      const rms = Math.sqrt(
        points.reduce((a, p) => a + (Math.hypot(p.re - ref.cx, p.im - ref.cy) - ref.r) ** 2, 0) / points.length,
      );
      expect(g.radialResidualRms).toBeCloseTo(rms, 8);
      expect(g.fitErrorPercent).toBeCloseTo((rms / ref.r) * 100, 5);
    }
  });

  it.each([
    [
      [
        { re: 0, im: 0 },
        { re: 1, im: 1 },
      ],
      'Circle Fit requires at least 3 complex points.',
    ],
    [
      [
        { re: 1, im: 1 },
        { re: 2, im: 2 },
        { re: 3, im: 3 },
      ],
      'Circle Fit failed: singular 3x3 system.',
    ],
  ])('refuses %j', (points, message) => {
    expect(attempt(() => fit_circle_algebraic(points))).toEqual({ message });
  });

  it('measures signed angles', () => {
    expect(signed_angle({ re: 1, im: 0 }, { re: 0, im: 2 })).toBeCloseTo(Math.PI / 2, 15);
    expect(signed_angle({ re: 0, im: 1 }, { re: 1, im: 0 })).toBeCloseTo(-Math.PI / 2, 15);
  });
});

describe('fit plane', () => {
  it.each([
    // a measured value z at 1 ÷ 2π Hz (ω = 1): i z, z, −i z
    ['displacement', { re: -2, im: 1 }],
    ['velocity', { re: 1, im: 2 }],
    ['acceleration', { re: 2, im: -1 }],
    ['unknown', { re: 2, im: -1 }],
  ])('%s', (quantity, want) => {
    const z = { re: 1, im: 2 };
    const f = 1 / (2 * Math.PI);
    const p = to_fit_plane(z, f, quantity);
    expect(p.re).toBeCloseTo(want.re, 14);
    expect(p.im).toBeCloseTo(want.im, 14);
    for (const hz of [0.7, 25, 400]) {
      const back = from_fit_plane(to_fit_plane(z, hz, quantity), hz, quantity);
      expect(back.re).toBeCloseTo(z.re, 9);
      expect(back.im).toBeCloseTo(z.im, 9);
    }
    expect(attempt(() => to_fit_plane(z, 0, quantity))).toEqual({ message: 'Circle Fit requires frequency > 0 Hz.' });
  });
});

describe('fit_resonance_circle', () => {
  const run = samplesOf(sdof_run(25, 0.02, 15, 35, 0.5));

  it('estimates the resonance of a single-degree-of-freedom displacement run', () => {
    const fit = fit_resonance_circle(run, firstPeak(run), 'displacement', 5);
    expect(fit).toMatchObject({
      fitPointCount: 5,
      fitPointSourceIndices: [18, 19, 20, 21, 22],
      fitQuality: 'excellent',
    });
    expect(fit.resonanceFrequencyHz).toBeCloseTo(24.975, 3);
    expect(fit.resonanceRpm).toBeCloseTo(1498.48, 2);
    expect(fit.estimatedDampingRatio).toBeCloseTo(0.0208, 4);
    expect(fit.estimatedDampingPercent).toBeCloseTo(2.081, 3);
    expect(fit.qFactor).toBeCloseTo(24.03, 2);
    expect(fit.resonancePhaseDeg).toBeCloseTo(272.3, 1);
    expect(fit.resonanceAmplitude).toBeCloseTo(24.99, 2);
    expect(fit.geometry.fitErrorPercent).toBeLessThan(0.01);
    const wide = fit_resonance_circle(run, firstPeak(run), 'displacement', 11);
    expect(wide.fitPointCount).toBe(11);
    expect(wide.resonanceFrequencyHz).toBeCloseTo(24.975, 3);
    expect(wide.geometry.fitErrorPercent).toBeCloseTo(0.018, 3);
  });

  // Velocity and acceleration are brought into the same plane: the same estimate, also at the
  // magnitudes of real units (25 µm at resonance read in m/s² is of the order of 1e-7 there).
  it.each([
    ['velocity', 1],
    ['acceleration', 1],
    ['acceleration', 1e-6],
    ['velocity', 1e-9],
    ['displacement', 1e6],
  ] as const)('%s at scale %d gives the displacement estimate', (quantity, scale) => {
    const reference = fit_resonance_circle(run, firstPeak(run), 'displacement', 7);
    const samples = samplesOf(sdof_run(25, 0.02, 15, 35, 0.5, quantity, scale));
    const fit = fit_resonance_circle(samples, firstPeak(samples), quantity, 7);
    expect(fit.resonanceFrequencyHz).toBeCloseTo(reference.resonanceFrequencyHz, 9);
    expect(fit.estimatedDampingRatio).toBeCloseTo(reference.estimatedDampingRatio, 9);
    expect(fit.geometry.fitErrorPercent).toBeCloseTo(reference.geometry.fitErrorPercent, 6);
    // the response at resonance in the measured quantity: (iω)^order × the displacement
    const order = { displacement: 0, velocity: 1, acceleration: 2 }[quantity];
    const w = 2 * Math.PI * fit.resonanceFrequencyHz;
    expect(fit.resonanceAmplitude / (scale * w ** order * reference.resonanceAmplitude)).toBeCloseTo(1, 9);
    expect(fit.resonancePhaseDeg).toBeCloseTo((reference.resonancePhaseDeg + 90 * order) % 360, 6);
  });

  // The estimate comes near the natural frequency (within 3ζ²) and the damping ratio (within
  // 8 %) while the fit window, centred on the amplitude peak, still brackets the resonance.
  it.each([
    [25, 0.02, 0.05],
    [12, 0.01, 0.02],
    [40, 0.05, 0.5],
    [60, 0.08, 1.5],
    [150, 0.005, 0.05],
  ])('natural frequency %d Hz, damping %d', (fn, zeta, step) => {
    for (const quantity of ['displacement', 'velocity', 'acceleration'] as const) {
      const samples = samplesOf(sdof_run(fn, zeta, 0.6 * fn, 1.4 * fn, step, quantity));
      const peaks = find_resonance_peak_candidates(samples);
      expect(peaks).toHaveLength(1);
      for (const points of [5, 11]) {
        const fit = fit_resonance_circle(samples, peaks[0], quantity, points);
        expect(Math.abs(fit.resonanceFrequencyHz - fn) / fn).toBeLessThanOrEqual(3 * zeta * zeta);
        expect(Math.abs(fit.estimatedDampingRatio - zeta) / zeta).toBeLessThanOrEqual(0.08);
        expect(fit.qFactor).toBeCloseTo(1 / (2 * fit.estimatedDampingRatio), 12);
      }
    }
  });

  it('takes what there is of a short run, and needs five samples', () => {
    const six = samplesOf(sdof_run(25, 0.05, 23.5, 26, 0.5));
    const fit = fit_resonance_circle(six, firstPeak(six), 'displacement', 7);
    expect([fit.fitPointCount, fit.fitPointSourceIndices]).toEqual([6, [0, 1, 2, 3, 4, 5]]);
    const four = samplesOf(sdof_run(25, 0.05, 24, 25.5, 0.5));
    expect(attempt(() => fit_resonance_circle(four, firstPeak(four), 'displacement', 7))).toEqual({
      message: 'RUCD Circle Fit requires at least 5 local points.',
    });
  });

  it.each([
    // a circle around the origin of the fit plane
    [
      [0, 1, 2, 3, 4].map((i) => polar(2, 40 * i)),
      'Circle Fit failed: fitted circle center is too close to the origin.',
    ],
    // an arc that stays on one side of the circle's point farthest from the origin
    [
      [100, 115, 130, 145, 160].map((a) => ({
        re: 1 + 0.5 * Math.cos((a * Math.PI) / 180),
        im: 0.5 * Math.sin((a * Math.PI) / 180),
      })),
      'Circle Fit failed: no measured points bracket the calculated resonance.',
    ],
  ])('fails for fit-plane points %#', (points, message) => {
    const { samples, peak } = samples_at(points, 'velocity');
    expect(attempt(() => fit_resonance_circle(samples, peak, 'velocity'))).toEqual({ message });
  });
});

describe('agreement and quality', () => {
  it.each([
    [25, 25, 100],
    [25, 20, 80],
    [-25, 20, 80],
    [0, 0, 100],
    [10, 0, 0],
  ])('agreement of %d and %d is %d %', (a, b, want) => expect(fit_phase_slope_agreement(a, b)).toBeCloseTo(want, 12));

  it.each([
    [5, 5.05, true],
    [5, 5.06, false],
    [5, 4.95, true],
    [40, 40.19, true],
    [40, 40.21, false],
    [40, 39.81, true],
  ])('%d Hz and %d Hz coincide: %s', (fr, f, want) => expect(frequencies_coincide(fr, f)).toBe(want));

  it.each([
    [0, 'excellent'],
    [1, 'excellent'],
    [1.01, 'good'],
    [3, 'good'],
    [7, 'fair'],
    [7.01, 'poor'],
    [NaN, 'poor'],
  ])('fit error %d % is %s', (e, want) => expect(rate_fit_quality(e)).toBe(want));
});
