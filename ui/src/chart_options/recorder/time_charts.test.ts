import { describe, expect, it } from 'vitest';
import { overview_option } from './time_charts';

const texts = { signal: 'signal' };

describe('overview', () => {
  it('draws sampled windows as one line broken at each gap point: no symbols, no bridge, no sampling', () => {
    const points = [[0, -1], [0.01, 2], null, [10, -3], [10.02, 0.5], null, [20, 1]] as ([number, number] | null)[];
    const series = overview_option({ points, duration: 20, hasTacho: false, rpm: null, texts }).series as Record<
      string,
      unknown
    >[];
    expect(series).toHaveLength(1);
    const [signal] = series;
    expect(signal).toMatchObject({ type: 'line', name: 'signal', showSymbol: false, connectNulls: false });
    expect(signal).not.toHaveProperty('sampling');
    expect(signal).not.toHaveProperty('areaStyle');
    expect(signal).not.toHaveProperty('stack');
    expect(signal.data).toEqual([
      [0, -1],
      [0.01, 2],
      [null, null],
      [10, -3],
      [10.02, 0.5],
      [null, null],
      [20, 1],
    ]);
  });
});
