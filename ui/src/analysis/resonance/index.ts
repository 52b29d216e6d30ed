// The resonance analysis of a run-up/coast-down component: samples, peak candidates, the phase
// assessment of a peak and the circle fit around it.

export * from './types';
export { build_rucd_samples, sort_rucd_samples } from './samples';
export { rucd_quantity } from './quantity';
export { circle_fit_plane, nyquist_plane } from './planes';
export { find_resonance_peak_candidates, DEFAULT_PEAK_OPTIONS, type PeakOptions } from './peaks';
export {
  assess_resonance,
  centered_window,
  median_of,
  odd_window_size,
  unwrap_phase_deg,
  DEFAULT_ASSESSMENT_OPTIONS,
  type AssessmentOptions,
} from './assessment';
export {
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
