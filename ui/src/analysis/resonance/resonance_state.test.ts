import { describe, expect, it } from 'vitest';
import type { RucdMeasurement } from '../../types/measurement';
import { sdof_run } from './synthetic';
import {
  analysis_samples,
  peak_candidates,
  resonance_analysis,
  resonance_assessment,
  resonance_fit,
  selected_peak,
} from './resonance_state';

const run = sdof_run(25, 0.02, 15, 35, 0.5);
function measurement(amplitude: (number | null)[] = run.amplitude, orders = [1, 2, 3, 4]): RucdMeasurement {
  return {
    rpm: run.rpm,
    amplitudeType: 'Peak',
    parameter: 'Displacement',
    unit: 'µm',
    channels: [
      { id: 'ch1', name: 'Channel 1', orders: orders.map((order) => ({ order, amplitude, phase: run.phase })) },
    ],
  };
}

describe('the view’s analysis steps', () => {
  it.each([
    ['a missing component', measurement(undefined, [1, 2]), 3, 'Channel 1: липсват данни за 3X.'],
    [
      'a bad row',
      measurement(run.amplitude.map((a, i) => (i === 7 ? -1 : a))),
      1,
      'Invalid numerical sample at source index 7.',
    ],
    [
      'a value the back end wrote as null',
      measurement(run.amplitude.map((a, i) => (i === 2 ? null : a))),
      1,
      'Invalid numerical sample at source index 2.',
    ],
  ])('%s leaves no samples and says why', (_, m, order, message) => {
    const source = analysis_samples(m, 0, order);
    expect([source.samples, source.message, source.channel?.id]).toEqual([[], message, 'ch1']);
    expect(peak_candidates(source.samples)).toEqual([]);
    expect(resonance_assessment(source.samples, selected_peak([], null))).toBeNull();
  });

  it('falls back to the first channel and picks the selected or else the first candidate', () => {
    const source = analysis_samples(measurement(), 5, 1);
    expect(source.channelIndex).toBe(0);
    const peaks = peak_candidates(source.samples);
    expect(selected_peak(peaks, 999)?.rpm).toBe(1500);
    expect(selected_peak(peaks, peaks[0].sourceIndex)).toBe(peaks[0]);
  });

  it('fits only when asked and with a known quantity, and reports a failing fit', () => {
    const source = analysis_samples(measurement(), 0, 1);
    const peak = selected_peak(peak_candidates(source.samples), null);
    const assessment = resonance_assessment(source.samples, peak);
    expect(resonance_fit(false, source.samples, peak, assessment, 'displacement', 5)).toEqual({
      result: null,
      error: null,
    });
    expect(resonance_fit(true, source.samples, peak, assessment, null, 5)).toEqual({ result: null, error: null });
    const fit = resonance_fit(true, source.samples, peak, assessment, 'displacement', 5);
    expect(fit.result?.resonanceFrequencyHz).toBeCloseTo(24.975, 3);
    expect(resonance_analysis(source.channel, peak, assessment, fit.result)).toMatchObject({
      channelId: 'ch1',
      fit: fit.result,
    });
    expect(resonance_analysis(source.channel, peak, null, null)).toBeNull();
    // three samples: the fit window cannot hold five
    const short = analysis_samples(
      {
        ...measurement(),
        rpm: run.rpm.slice(19, 22),
        channels: [
          {
            id: 'ch1',
            name: 'Channel 1',
            orders: [{ order: 1, amplitude: run.amplitude.slice(19, 22), phase: run.phase.slice(19, 22) }],
          },
        ],
      },
      0,
      1,
    );
    const shortPeak = selected_peak(peak_candidates(short.samples), null);
    const shortAssessment = resonance_assessment(short.samples, shortPeak);
    expect(resonance_fit(true, short.samples, shortPeak, shortAssessment, 'displacement', 5)).toEqual({
      result: null,
      error: 'RUCD Circle Fit requires at least 5 local points.',
    });
  });
});
