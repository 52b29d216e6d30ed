// The complex planes the RUCD charts draw, made from a run-up and its resonance analysis: every
// channel's component as real over imaginary part with the fit's resonance (the Nyquist chart),
// and the circle fit's samples, fit window, circle, centre and resonance brought back into the
// measured quantity's plane (the circle-fit chart).

import type { RucdMeasurement } from '../../types/measurement';
import { indices_by_rpm, rucd_order_data } from '../../chart_options/rucd/rucd_data';
import { wrap_phase_signed } from '../../chart_options/rucd/rucd_format';
import type { NyquistPlane, NyquistPoint } from '../../chart_options/rucd/nyquist_chart_model';
import type { CircleFitPlane, CirclePlanePoint } from '../../chart_options/rucd/circle_fit_chart_model';
import { frequencies_coincide, from_fit_plane, polar } from './circle_fit';
import type { ResonanceAssessment, ResonanceFit, ResonanceQuantity, RucdSample } from './types';

const CIRCLE_POINTS = 181;

function nyquist_points(m: RucdMeasurement, amplitude: (number | null)[], phase: (number | null)[]): NyquistPoint[] {
  const out: NyquistPoint[] = [];
  for (const row of indices_by_rpm(m.rpm)) {
    const a = amplitude[row];
    const p = phase[row];
    const rpm = m.rpm[row];
    if (a === null || p === null || rpm === null || !Number.isFinite(a) || !Number.isFinite(p)) continue;
    const z = polar(a, p);
    out.push([z.re, z.im, rpm, a, wrap_phase_signed(p), row]);
  }
  return out;
}

/** The Nyquist plane of component `order`: a channel without the component fails (RucdDataFailure). */
export function nyquist_plane(
  m: RucdMeasurement,
  order: number,
  analysis: { assessment: Pick<ResonanceAssessment, 'maxPhaseSlopeHz'>; fit?: ResonanceFit } | null,
): NyquistPlane {
  const points = m.channels.map((channel) => {
    const data = rucd_order_data(channel, order);
    return nyquist_points(m, data.amplitude, data.phase);
  });
  const fit = analysis?.fit;
  if (!analysis || !fit) return { points, resonance: null };
  const z = polar(fit.resonanceAmplitude, fit.resonancePhaseDeg);
  const point: NyquistPoint = [
    z.re,
    z.im,
    fit.resonanceRpm,
    fit.resonanceAmplitude,
    wrap_phase_signed(fit.resonancePhaseDeg),
    -1,
  ];
  return {
    points,
    resonance: {
      point,
      withPhaseSlope: frequencies_coincide(fit.resonanceFrequencyHz, analysis.assessment.maxPhaseSlopeHz),
    },
  };
}

/** The fitted circle brought back into the measured plane at the resonance frequency. */
function fitted_circle(result: ResonanceFit, quantity: ResonanceQuantity): [number, number][] {
  const { center, radius } = result.geometry;
  const fr = result.resonanceFrequencyHz;
  return Array.from({ length: CIRCLE_POINTS }, (_, k) => {
    const a = (k / (CIRCLE_POINTS - 1)) * 2 * Math.PI;
    const p = from_fit_plane(
      { re: center.re + radius * Math.cos(a), im: center.im + radius * Math.sin(a) },
      fr,
      quantity,
    );
    return [p.re, p.im];
  });
}

/** The circle-fit plane of `samples` (those of the analysis channel) and their fit. */
export function circle_fit_plane(
  samples: readonly RucdSample[],
  result: ResonanceFit,
  quantity: ResonanceQuantity,
): CircleFitPlane {
  const point = (s: RucdSample): CirclePlanePoint => {
    const z = polar(s.amplitude, s.phaseDeg);
    return [z.re, z.im, s.rpm, s.frequencyHz];
  };
  const inWindow = new Set(result.fitPointSourceIndices);
  const fr = result.resonanceFrequencyHz;
  const r = from_fit_plane(result.resonancePoint, fr, quantity);
  const c = from_fit_plane(result.geometry.center, fr, quantity);
  return {
    measured: samples.map(point),
    selected: samples.filter((s) => inWindow.has(s.sourceIndex)).map(point),
    circle: fitted_circle(result, quantity),
    resonance: [r.re, r.im],
    centre: [c.re, c.im],
    frequencyHz: fr,
  };
}
