import { describe, expect, it } from 'vitest';
import { identified_peaks, spectrum_image_data_url } from './analysis_handover';

describe('hand-over to the frequency analysis', () => {
  const peaks = ['harmonic', 'non_synchronous', 'sub_synchronous', 'fractional', 'unclassified', 'other'].map((classification) => ({ classification }));
  it.each([
    [{ harmonic: true, nonSynchronous: true, subSynchronous: true, others: true }, ['harmonic', 'non_synchronous', 'sub_synchronous', 'fractional', 'unclassified']],
    [{ harmonic: false, nonSynchronous: true, subSynchronous: false, others: false }, ['non_synchronous']],
    [{ harmonic: true, nonSynchronous: false, subSynchronous: false, others: true }, ['harmonic', 'fractional', 'unclassified']],
  ])('class filter %#', (visibility, want) => {
    expect(identified_peaks(peaks, visibility).map((p) => p.classification)).toEqual(want);
    expect(identified_peaks(undefined, visibility)).toEqual([]);
  });

  it('renders the live chart at pixel ratio 2 on white, or says it is not active', () => {
    const calls: unknown[] = [];
    const chart = { getDataURL: (o: unknown) => (calls.push(o), 'data:image/png;base64,AA=='), isDisposed: () => false };
    const charts = new Map([['s1', chart], ['gone', { ...chart, isDisposed: () => true }]]);
    expect(spectrum_image_data_url(charts, 's1', 'bg')).toBe('data:image/png;base64,AA==');
    expect(calls).toEqual([{ type: 'png', pixelRatio: 2, backgroundColor: '#ffffff', excludeComponents: ['toolbox', 'dataZoom'] }]);
    expect(() => spectrum_image_data_url(charts, 'gone', 'bg')).toThrow('Графиката за избрания канал не е активна.');
    expect(() => spectrum_image_data_url(charts, 'none', 'en')).toThrow('The chart for the selected analysis channel is not active.');
  });
});
