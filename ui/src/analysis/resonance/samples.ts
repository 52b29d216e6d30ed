// The samples of one channel and component: one per row, checked and sorted by frequency.

import { failure, type RucdSample } from './types';

/** Checks the samples and returns them sorted by frequency, rows of equal frequency in row order. */
export function sort_rucd_samples(samples: readonly RucdSample[]): RucdSample[] {
  if (samples.length < 3) failure('Numerical extraction requires at least 3 samples.');
  for (const s of samples) {
    const valid =
      Number.isFinite(s.frequencyHz) &&
      s.frequencyHz > 0 &&
      Number.isFinite(s.amplitude) &&
      s.amplitude >= 0 &&
      Number.isFinite(s.phaseDeg);
    if (!valid) failure(`Invalid numerical sample at source index ${s.sourceIndex}.`);
  }
  return [...samples].sort((a, b) => a.frequencyHz - b.frequencyHz || a.sourceIndex - b.sourceIndex);
}

export function build_rucd_samples(
  rpm: readonly (number | null)[],
  amplitude: readonly (number | null)[],
  phase: readonly (number | null)[],
): RucdSample[] {
  if (rpm.length !== amplitude.length || rpm.length !== phase.length) {
    failure('RUCD RPM, amplitude and phase arrays must have equal length.');
  }
  // JSON null (a value the back end could not write as a number) is not finite.
  const num = (v: number | null) => (v === null ? NaN : v);
  const samples = rpm.map((r, i) => ({
    sourceIndex: i,
    rpm: num(r),
    frequencyHz: num(r) / 60,
    amplitude: num(amplitude[i]),
    phaseDeg: num(phase[i]),
  }));
  return sort_rucd_samples(samples);
}

/** The position of the sample of row `sourceIndex` in `samples`. */
export function sample_position(samples: readonly RucdSample[], sourceIndex: number): number {
  const k = samples.findIndex((s) => s.sourceIndex === sourceIndex);
  if (k < 0) failure('Peak candidate does not belong to the supplied samples.');
  return k;
}
