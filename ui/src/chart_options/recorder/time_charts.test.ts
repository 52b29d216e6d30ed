import { describe, expect, it } from 'vitest';
import { overview_option, sampled_envelope } from './time_charts';

const texts = { signal: 'signal', signalMax: 'signal max', min: 'min', max: 'max' };

describe('sampled overview', () => {
  const points = [[0, -1], [0.01, 2], null, [10, -3], [10.02, 0.5], null, [20, 1]] as ([number, number] | null)[];

  it('gives one envelope point per window, at its centre, with its least and greatest value', () => {
    expect(sampled_envelope(points)).toEqual([
      { t: 0.005, min: -1, max: 2 },
      { t: 10.01, min: -3, max: 0.5 },
      { t: 20, min: 1, max: 1 },
    ]);
  });

  it('draws the windows as one unbroken band, the complete overview as its line with gaps', () => {
    const series = (sampled: boolean) =>
      overview_option({ points, sampled, duration: 20, hasTacho: false, rpm: null, texts }).series as {
        data: unknown[];
        stack?: string;
      }[];
    const band = series(true);
    expect(band.map((s) => s.stack)).toEqual(['envelope', 'envelope']);
    expect(band[0].data).toEqual([
      [0.005, -1],
      [10.01, -3],
      [20, 1],
    ]);
    expect(band[1].data).toEqual([
      [0.005, 3, 2],
      [10.01, 3.5, 0.5],
      [20, 0, 1],
    ]);
    expect(band.flatMap((s) => s.data).some((p) => (p as unknown[]).includes(null))).toBe(false);
    expect(series(false)[0].data).toContainEqual([null, null]);
  });
});
