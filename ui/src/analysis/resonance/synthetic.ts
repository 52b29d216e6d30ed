// Synthetic run-up data for the tests: a single-degree-of-freedom response with a known natural
// frequency and damping ratio, in any of the three quantities.

import type { ResonanceQuantity } from './types';

export interface SyntheticRun {
  rpm: number[];
  amplitude: number[];
  phase: number[];
}

/**
 * Displacement x = scale ÷ (1 − r² + 2iζr) with r = f ÷ fn, sampled every `stepHz` from `fromHz`
 * to `toHz`; velocity iωx and acceleration −ω²x for the other quantities.
 */
export function sdof_run(
  naturalHz: number,
  zeta: number,
  fromHz: number,
  toHz: number,
  stepHz: number,
  quantity: ResonanceQuantity = 'displacement',
  scale = 1,
): SyntheticRun {
  const run: SyntheticRun = { rpm: [], amplitude: [], phase: [] };
  const count = Math.round((toHz - fromHz) / stepHz);
  for (let i = 0; i <= count; i++) {
    const f = fromHz + i * stepHz;
    const r = f / naturalHz;
    const re = 1 - r * r;
    const im = 2 * zeta * r;
    const d = re * re + im * im;
    let [xr, xi] = [(scale * re) / d, (-scale * im) / d];
    const w = 2 * Math.PI * f;
    if (quantity === 'velocity') [xr, xi] = [-w * xi, w * xr];
    if (quantity === 'acceleration') [xr, xi] = [-w * w * xr, -w * w * xi];
    run.rpm.push(60 * f);
    run.amplitude.push(Math.hypot(xr, xi));
    run.phase.push((Math.atan2(xi, xr) * 180) / Math.PI);
  }
  return run;
}
