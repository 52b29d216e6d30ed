// The circle fit of a resonance: the samples around a peak brought into one complex plane
// (displacement × i ÷ ω), a circle fitted to them (algebraic start, geometric refinement), and
// from the circle the resonance frequency (where the points pass the point farthest from the
// origin), the damping ratio from the angles of the neighbouring points, and the response at
// resonance brought back into the measured quantity.

import { centered_window, odd_window_size } from './assessment';
import { sample_position, sort_rucd_samples } from './samples';
import {
  EPSILON,
  failure,
  type CircleGeometry,
  type Complex,
  type FitQuality,
  type ResonanceFit,
  type ResonancePeakCandidate,
  type ResonanceQuantity,
  type RucdSample,
} from './types';

type Matrix3 = [[number, number, number], [number, number, number], [number, number, number]];
type Vector3 = [number, number, number];

const MAX_REFINEMENT_STEPS = 40;
const SMALLEST_STEP = 1e-12;
const MIN_FIT_POINTS = 5;

/** Gauss–Jordan elimination with partial pivoting. */
export function solve_3x3(matrix: Matrix3, vector: Vector3): Vector3 {
  const a = matrix.map((row, i) => [...row, vector[i]]);
  for (let col = 0; col < 3; col++) {
    let pivot = col;
    for (let row = col + 1; row < 3; row++) {
      if (Math.abs(a[row][col]) > Math.abs(a[pivot][col])) pivot = row;
    }
    if (!(Math.abs(a[pivot][col]) > EPSILON)) failure('Circle Fit failed: singular 3x3 system.');
    [a[col], a[pivot]] = [a[pivot], a[col]];
    const p = a[col][col];
    for (let j = col; j < 4; j++) a[col][j] /= p;
    for (let row = 0; row < 3; row++) {
      if (row === col) continue;
      const factor = a[row][col];
      for (let j = col; j < 4; j++) a[row][j] -= factor * a[col][j];
    }
  }
  return [a[0][3], a[1][3], a[2][3]];
}

export interface Circle {
  cx: number;
  cy: number;
  r: number;
}

/** The least-squares circle x² + y² + a x + b y + c = 0 (Kasa). */
export function fit_circle_algebraic(points: readonly Complex[]): Circle {
  if (points.length < 3) failure('Circle Fit requires at least 3 complex points.');
  let sxx = 0,
    sxy = 0,
    syy = 0,
    sx = 0,
    sy = 0,
    sxs = 0,
    sys = 0,
    ss = 0;
  for (const { re: x, im: y } of points) {
    const s = -(x * x + y * y);
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
    sx += x;
    sy += y;
    sxs += x * s;
    sys += y * s;
    ss += s;
  }
  const [a, b, c] = solve_3x3(
    [
      [sxx, sxy, sx],
      [sxy, syy, sy],
      [sx, sy, points.length],
    ],
    [sxs, sys, ss],
  );
  const cx = -a / 2;
  const cy = -b / 2;
  const r2 = cx * cx + cy * cy - c;
  if (!(r2 > EPSILON)) failure('Circle Fit failed: invalid initial radius.');
  return { cx, cy, r: Math.sqrt(r2) };
}

/** Gauss–Newton refinement of the algebraic circle on the radial distances. */
export function fit_circle_geometric(points: readonly Complex[]): CircleGeometry {
  let { cx, cy, r } = fit_circle_algebraic(points);
  for (let step = 0; step < MAX_REFINEMENT_STEPS; step++) {
    const m: Matrix3 = [
      [0, 0, 0],
      [0, 0, 0],
      [0, 0, 0],
    ];
    const v: Vector3 = [0, 0, 0];
    for (const { re: x, im: y } of points) {
      const dx = cx - x;
      const dy = cy - y;
      const d = Math.max(Math.sqrt(dx * dx + dy * dy), EPSILON);
      const e = d - r;
      const g: Vector3 = [dx / d, dy / d, -1];
      for (let i = 0; i < 3; i++) {
        v[i] += g[i] * e;
        for (let j = 0; j < 3; j++) m[i][j] += g[i] * g[j];
      }
    }
    let delta: Vector3;
    try {
      delta = solve_3x3(m, [-v[0], -v[1], -v[2]]);
    } catch {
      break;
    }
    cx += delta[0];
    cy += delta[1];
    r += delta[2];
    if (!(r > EPSILON)) failure('Circle Fit failed: non-positive radius.');
    if (Math.hypot(delta[0], delta[1], delta[2]) < SMALLEST_STEP) break;
  }
  let sum = 0;
  for (const { re: x, im: y } of points) {
    const e = Math.hypot(x - cx, y - cy) - r;
    sum += e * e;
  }
  const radialResidualRms = Math.sqrt(sum / points.length);
  return {
    center: { re: cx, im: cy },
    radius: r,
    radialResidualRms,
    fitErrorPercent: (radialResidualRms / Math.max(r, EPSILON)) * 100,
  };
}

/** The angle in radians that turns a into b, in (−π, π]. */
export function signed_angle(a: Complex, b: Complex): number {
  return Math.atan2(a.re * b.im - a.im * b.re, a.re * b.re + a.im * b.im);
}

export function polar(amplitude: number, phaseDeg: number): Complex {
  const phi = (phaseDeg * Math.PI) / 180;
  return { re: amplitude * Math.cos(phi), im: amplitude * Math.sin(phi) };
}

/** A measured value at frequency f in the common fit plane: displacement × i ÷ ω. */
export function to_fit_plane(z: Complex, frequencyHz: number, quantity: string): Complex {
  const w = 2 * Math.PI * frequencyHz;
  if (!(w > EPSILON)) failure('Circle Fit requires frequency > 0 Hz.');
  if (quantity === 'displacement') return { re: -z.im / w, im: z.re / w };
  if (quantity === 'velocity') return { re: z.re / (w * w), im: z.im / (w * w) };
  const w3 = w * w * w;
  return { re: z.im / w3, im: -z.re / w3 };
}

/** The inverse of to_fit_plane at frequency f. */
export function from_fit_plane(p: Complex, frequencyHz: number, quantity: string): Complex {
  const w = 2 * Math.PI * frequencyHz;
  if (quantity === 'displacement') return { re: w * p.im, im: -w * p.re };
  if (quantity === 'velocity') return { re: w * w * p.re, im: w * w * p.im };
  const w3 = w * w * w;
  return { re: -w3 * p.im, im: w3 * p.re };
}

export function rate_fit_quality(fitErrorPercent: number): FitQuality {
  if (fitErrorPercent <= 1) return 'excellent';
  if (fitErrorPercent <= 3) return 'good';
  if (fitErrorPercent <= 7) return 'fair';
  return 'poor';
}

/** How closely two frequencies agree, 0 … 100 %. */
export function fit_phase_slope_agreement(a: number, b: number): number {
  const m = Math.max(Math.abs(a), Math.abs(b));
  if (m <= EPSILON) return 100;
  return Math.min(100, Math.max(0, 100 * (1 - Math.abs(Math.abs(a) - Math.abs(b)) / m)));
}

export function frequencies_coincide(resonanceHz: number, frequencyHz: number): boolean {
  return Math.abs(resonanceHz - frequencyHz) <= Math.max(0.05, 0.005 * resonanceHz);
}

// The fit-plane values of real measurements span many decades (an acceleration in m/s² divided by
// ω³ is of the order of 1e-7), so the circle is fitted to the points divided by their largest
// magnitude, where the fixed tolerances of the fit mean the same for every quantity and unit.
function fit_scaled(points: readonly Complex[]): { geometry: CircleGeometry; scale: number } {
  const largest = points.reduce((m, p) => Math.max(m, Math.hypot(p.re, p.im)), 0);
  const scale = Number.isFinite(largest) && largest > 0 ? largest : 1;
  const g = fit_circle_geometric(points.map((p) => ({ re: p.re / scale, im: p.im / scale })));
  return { geometry: g, scale };
}

export function fit_resonance_circle(
  input: readonly RucdSample[],
  peak: ResonancePeakCandidate,
  quantity: ResonanceQuantity | string,
  fitPointCount = 5,
): ResonanceFit {
  const samples = sort_rucd_samples(input);
  const k = sample_position(samples, peak.sourceIndex);
  const [start, end] = centered_window(k, samples.length, odd_window_size(fitPointCount));
  const window = samples.slice(start, end);
  if (window.length < MIN_FIT_POINTS) failure('RUCD Circle Fit requires at least 5 local points.');

  const points = window.map((s) => to_fit_plane(polar(s.amplitude, s.phaseDeg), s.frequencyHz, quantity));
  const { geometry: unit, scale } = fit_scaled(points);
  const c = unit.center;
  const centreDistance = Math.hypot(c.re, c.im);
  if (!(centreDistance > EPSILON)) failure('Circle Fit failed: fitted circle center is too close to the origin.');

  // The point of the circle farthest from the origin, and the angle of each point from it.
  const towards = unit.radius / centreDistance;
  const resonanceUnit: Complex = { re: c.re + towards * c.re, im: c.im + towards * c.im };
  const fromCentre = (p: Complex): Complex => ({ re: p.re - c.re, im: p.im - c.im });
  const reference = fromCentre(resonanceUnit);
  const theta = points.map((p) => signed_angle(reference, fromCentre({ re: p.re / scale, im: p.im / scale })));

  let bracket = -1;
  let bracketSize = Infinity;
  for (let j = 0; j + 1 < theta.length; j++) {
    const [ta, tb] = [theta[j], theta[j + 1]];
    if (!(Math.abs(ta) <= EPSILON || Math.abs(tb) <= EPSILON || ta * tb < 0)) continue;
    const size = Math.abs(ta) + Math.abs(tb);
    if (size < bracketSize) {
      bracket = j;
      bracketSize = size;
    }
  }
  if (bracket < 0) failure('Circle Fit failed: no measured points bracket the calculated resonance.');
  const [fa, fb] = [window[bracket].frequencyHz, window[bracket + 1].frequencyHz];
  const [ta, tb] = [theta[bracket], theta[bracket + 1]];
  if (Math.abs(tb - ta) <= EPSILON) failure('Circle Fit failed: resonance interpolation angle is too small.');
  const fr = (tb * fa - ta * fb) / (tb - ta);
  if (!(Number.isFinite(fr) && fr > 0)) failure('Circle Fit failed: invalid calculated resonance frequency.');
  const zeta = (fb * fb - fa * fa) / (2 * fr * (fb * Math.abs(Math.tan(tb / 2)) + fa * Math.abs(Math.tan(ta / 2))));
  if (!(Number.isFinite(zeta) && zeta > 0)) failure('Circle Fit failed: invalid estimated damping ratio.');

  const resonancePoint: Complex = { re: resonanceUnit.re * scale, im: resonanceUnit.im * scale };
  const measured = from_fit_plane(resonancePoint, fr, quantity);
  let phase = ((((Math.atan2(measured.im, measured.re) * 180) / Math.PI) % 360) + 360) % 360;
  if (phase === 0 || phase === 360) phase = 0;
  const geometry: CircleGeometry = {
    center: { re: c.re * scale, im: c.im * scale },
    radius: unit.radius * scale,
    radialResidualRms: unit.radialResidualRms * scale,
    fitErrorPercent: unit.fitErrorPercent,
  };
  return {
    fitPointCount: window.length,
    fitPointSourceIndices: window.map((s) => s.sourceIndex),
    geometry,
    fitQuality: rate_fit_quality(geometry.fitErrorPercent),
    resonanceFrequencyHz: fr,
    resonanceRpm: 60 * fr,
    resonanceAmplitude: Math.hypot(measured.re, measured.im),
    resonancePhaseDeg: phase,
    estimatedDampingRatio: zeta,
    estimatedDampingPercent: 100 * zeta,
    qFactor: 1 / (2 * zeta),
    resonancePoint,
  };
}
