import { describe, expect, it } from 'vitest';
import bg from '../../locales/bg';
import type { RucdMeasurement } from '../../types/measurement';
import { sdof_run } from '../../analysis/resonance/synthetic';
import { circle_fit_plane, nyquist_plane } from '../../analysis/resonance';
import { bode_option } from '../../chart_options/rucd/bode_chart_model';
import { nyquist_option } from '../../chart_options/rucd/nyquist_chart_model';
import { circle_fit_option } from '../../chart_options/rucd/circle_fit_chart_model';
import {
  analysis_samples,
  peak_candidates,
  resonance_analysis,
  resonance_assessment,
  resonance_fit,
  selected_peak,
  type ResonanceAnalysis,
} from '../../analysis/resonance/resonance_state';

// Two channels of a velocity run-up, 900 … 2100 RPM: channel 1 resonant at 25 Hz (10 mm/s),
// channel 2 at 30 Hz (5 mm/s).
function run(): RucdMeasurement {
  const a = sdof_run(25, 0.02, 15, 35, 0.25, 'velocity', 10 / (2 * Math.PI * 25 * 25));
  const b = sdof_run(30, 0.05, 15, 35, 0.25, 'velocity', 5 / (2 * Math.PI * 30 * 10));
  const orders = (r: typeof a) => [1, 2, 3, 4].map((order) => ({ order, amplitude: r.amplitude, phase: r.phase }));
  return {
    rpm: a.rpm,
    amplitudeType: 'Peak',
    parameter: 'Velocity',
    unit: 'mm/s',
    wavMetadata: { integratorMode: 1 },
    channels: [
      { id: 'ch1', name: 'Channel 1', orders: orders(a) },
      { id: 'ch2', name: 'Channel 2', orders: orders(b) },
    ],
  };
}

// The view's analysis of a channel, with a fit when asked.
function analysis(m: RucdMeasurement, channelIndex: number, withFit: boolean): ResonanceAnalysis {
  const source = analysis_samples(m, channelIndex, 1);
  const peak = selected_peak(peak_candidates(source.samples), null);
  const assessment = resonance_assessment(source.samples, peak);
  const fit = resonance_fit(withFit, source.samples, peak, assessment, 'velocity', 5);
  return resonance_analysis(source.channel, peak, assessment, fit.result)!;
}

type Series = {
  id: string;
  name: string;
  data: unknown[];
  markLine?: { data: { xAxis: number }[]; label: { show: boolean } };
};
const series = (o: Record<string, unknown>) => o.series as Series[];
const input = (m: RucdMeasurement, a: ResonanceAnalysis | null) => ({
  measurement: m,
  order: 1,
  t: bg,
  language: 'bg',
  analysis: a,
  theme: 'light' as const,
});
const nyquist_of = (m: RucdMeasurement, a: ResonanceAnalysis | null) =>
  nyquist_option({ ...input(m, a), plane: nyquist_plane(m, 1, a) });

describe('Bode markers', () => {
  const m = run();
  it.each([
    ['no analysis', null, 'signed', []],
    [
      'a peak',
      analysis(m, 0, false),
      'signed',
      [
        ['bode-marker-peak', [[1500, 10]]],
        ['bode-marker-phase-slope', [[1500, 0]]],
      ],
    ],
    [
      'a fit',
      analysis(m, 0, true),
      'full',
      [
        ['bode-marker-peak', [[1500, 10]]],
        ['bode-marker-circle-fit', 1],
        ['bode-marker-phase-slope', [[1500, 0]]],
      ],
    ],
  ] as const)('%s', (_, a, phaseMode, want) => {
    const s = series(bode_option({ ...input(m, a), phaseMode })).slice(4);
    expect(
      s.map((x) => [
        x.id,
        x.id === 'bode-marker-circle-fit'
          ? x.data.length
          : (x.data as number[][]).map((p) => p.map((v) => +v.toFixed(6))),
      ]),
    ).toEqual(want);
    if (a?.fit) {
      const lines = s.filter((x) => x.markLine).map((x) => [x.markLine!.data[0].xAxis, x.markLine!.label.show]);
      expect(lines).toEqual([
        [a.fit.resonanceRpm, true],
        [a.fit.resonanceRpm, false],
      ]);
    }
  });

  it('shows the phase of the steepest change in the chosen display', () => {
    // channel 2 at its resonance (30 Hz, 1800 RPM): in phase
    const a = analysis(m, 1, false);
    const phase = (mode: 'signed' | 'full') =>
      series(bode_option({ ...input(m, a), phaseMode: mode })).find((x) => x.id === 'bode-marker-phase-slope')!.data[0];
    expect(a.assessment.maxPhaseSlopeRpm).toBe(1800);
    expect((phase('signed') as number[])[1]).toBeCloseTo(0, 9);
    const shifted = {
      ...m,
      channels: m.channels.map((c) => ({
        ...c,
        orders: c.orders.map((o) => ({ ...o, phase: o.phase.map((p) => (p === null ? p : p - 90)) })),
      })),
    };
    const b = series(bode_option({ ...input(shifted, a), phaseMode: 'full' })).find(
      (x) => x.id === 'bode-marker-phase-slope',
    )!.data[0] as number[];
    expect(b[1]).toBeCloseTo(270, 9);
  });
});

describe('Nyquist markers', () => {
  const m = run();
  const fitted = analysis(m, 0, true);
  it.each([
    ['agree', 0, ['nyquist-ch1-1', 'nyquist-circlefit-phase-slope-ch1-1', 'nyquist-ch2-1']],
    ['agree within 0.05 Hz', 0.049, ['nyquist-ch1-1', 'nyquist-circlefit-phase-slope-ch1-1', 'nyquist-ch2-1']],
    [
      'differ',
      0.25,
      ['nyquist-ch1-1', 'nyquist-circlefit-marker-ch1-1', 'nyquist-phase-slope-marker-ch1-1', 'nyquist-ch2-1'],
    ],
  ])('fit and steepest phase %s', (_, offsetHz, ids) => {
    const f = fitted.fit!.resonanceFrequencyHz + offsetHz;
    const a = { ...fitted, assessment: { ...fitted.assessment, maxPhaseSlopeHz: f, maxPhaseSlopeRpm: 60 * f } };
    const s = series(nyquist_of(m, a));
    expect(s.map((x) => x.id)).toEqual(ids);
    if (ids.length === 4) {
      // the phase-slope marker sits on the measured point of the row nearest to its speed
      const p = s[2].data[0] as number[];
      expect(p[2]).toBe(Math.round((60 * f) / 15) * 15);
    }
  });

  it('draws the peak larger and counts the markers in the one range of both axes', () => {
    const far = { ...fitted, fit: { ...fitted.fit!, resonanceAmplitude: 40, resonancePhaseDeg: 90 } };
    const o = nyquist_of(m, far);
    const peakPoint = (series(o)[0].data as ({ symbolSize?: number } | number[])[]).find((d) => !Array.isArray(d));
    expect(peakPoint).toMatchObject({ symbolSize: 11 });
    // −5 … 40 with the resonance at 40i: step 10
    expect(o.xAxis).toMatchObject({ min: -10, max: 50 });
    expect(o.yAxis).toMatchObject({ min: -10, max: 50 });
  });
});

describe('circle-fit chart', () => {
  it('draws the samples, the fit window and the circle back in the measured plane', () => {
    const m = run();
    const a = analysis(m, 0, true);
    const source = analysis_samples(m, 0, 1);
    const o = circle_fit_option({
      measurement: m,
      order: 1,
      channel: m.channels[0],
      channelColor: '#5470c6',
      plane: circle_fit_plane(source.samples, a.fit!, 'velocity'),
      t: bg,
      language: 'bg',
      theme: 'dark',
    });
    const s = series(o);
    expect(s.map((x) => [x.id, x.data.length])).toEqual([
      ['circle-fit-all-data', 81],
      ['circle-fit-selected-points', 5],
      ['circle-fit-circle', 181],
      ['circle-fit-resonance', 1],
      ['circle-fit-center', 1],
    ]);
    expect((s[1].data as number[][]).map((p) => p[2])).toEqual([1470, 1485, 1500, 1515, 1530]);
    const [cx, cy] = s[4].data[0] as number[];
    const radii = (s[2].data as number[][]).map(([x, y]) => Math.hypot(x - cx, y - cy));
    radii.forEach((r) => expect(r).toBeCloseTo(radii[0], 9));
    const [rx, ry, rpm, hz] = s[3].data[0] as number[];
    expect(Math.hypot(rx - cx, ry - cy)).toBeCloseTo(radii[0], 9);
    expect([rpm, hz]).toEqual([a.fit!.resonanceRpm, a.fit!.resonanceFrequencyHz]);
    expect(o.title).toMatchObject({ text: 'Circle Fit – Channel 1 / 1X' });
  });
});

describe('long run-ups', () => {
  it('draw their lines without symbols; the Nyquist points keep their tooltip and the peak its size', () => {
    const long = sdof_run(25, 0.02, 10, 60, 0.025, 'velocity');
    const orders = [1, 2, 3, 4].map((order) => ({ order, amplitude: long.amplitude, phase: long.phase }));
    const m: RucdMeasurement = { ...run(), rpm: long.rpm, channels: [{ id: 'ch1', name: 'Channel 1', orders }] };
    const a = analysis(m, 0, false);
    const bode = series(bode_option({ ...input(m, a), phaseMode: 'signed' })) as (Series & Record<string, unknown>)[];
    expect(bode[0]).toMatchObject({ showSymbol: false, sampling: 'minmax' });
    const nyquist = series(nyquist_of(m, a)) as (Series & Record<string, unknown>)[];
    expect(nyquist.map((s) => [s.id, s.data.length])).toEqual([
      ['nyquist-ch1-1', 2001],
      ['nyquist-points-ch1-1', 2001],
      ['nyquist-peak-ch1-1', 1],
    ]);
    expect(nyquist[0]).toMatchObject({ showSymbol: false, silent: true });
    expect(nyquist[1]).toMatchObject({ type: 'scatter', large: true });
    expect((nyquist[2].data[0] as number[])[2]).toBe(1500);
  });
});
