import { describe, expect, test } from 'vitest';
import {
  build_identified_peak_markers,
  deviation_text,
  order_text,
  peak_class_counts,
  visible_peaks,
} from './peak_display';
import { peaks } from './test_results';
import type { SignificantPeak } from '../../types/frequency_analysis';
import type { Series } from '../../chart_options/points';

const peak = (over: Partial<SignificantPeak>): SignificantPeak => ({ ...peaks(1)[0], ...over });

test.each([
  [0, '+0%'],
  [-1.25, '-1.25%'],
  [2.0004, '+2%'],
  [null, '—'],
])('deviation %s shows as %s', (v, text) => expect(deviation_text(v)).toBe(text));

test.each([
  [1.5, '1.5X'],
  [2, '2X'],
  [null, '—'],
])('order %s shows as %s', (v, text) => expect(order_text(v)).toBe(text));

test('classes are counted and filtered; an unknown class is never shown', () => {
  const list = [...peaks(5), peak({ id: 'odd', classification: 'mystery' })];
  expect(peak_class_counts(list)).toEqual({ harmonic: 1, nonSynchronous: 1, subSynchronous: 1, others: 2 });
  const ids = (v: Parameters<typeof visible_peaks>[1]) => visible_peaks(list, v).map((p) => p.id);
  expect(ids({ harmonic: true, nonSynchronous: true, subSynchronous: true, others: true })).toEqual([
    'peak-1',
    'peak-2',
    'peak-3',
    'peak-4',
    'peak-5',
  ]);
  expect(ids({ harmonic: false, nonSynchronous: true, subSynchronous: false, others: true })).toEqual([
    'peak-2',
    'peak-4',
    'peak-5',
  ]);
});

describe('the class filter', () => {
  const classified = ['harmonic', 'non_synchronous', 'sub_synchronous', 'fractional', 'unclassified', 'other'].map(
    (classification) => ({ classification }),
  );
  test.each([
    [
      { harmonic: true, nonSynchronous: true, subSynchronous: true, others: true },
      ['harmonic', 'non_synchronous', 'sub_synchronous', 'fractional', 'unclassified'],
    ],
    [{ harmonic: false, nonSynchronous: true, subSynchronous: false, others: false }, ['non_synchronous']],
    [
      { harmonic: true, nonSynchronous: false, subSynchronous: false, others: true },
      ['harmonic', 'fractional', 'unclassified'],
    ],
  ])('%#', (visibility, want) => {
    expect(visible_peaks(classified, visibility).map((p) => p.classification)).toEqual(want);
  });
});

describe('build_identified_peak_markers', () => {
  const series = (points: [number, number][]): Series => ({
    x: Float64Array.from(points, (p) => p[0]),
    y: Float64Array.from(points, (p) => p[1]),
  });
  const points: [number, number][] = Array.from({ length: 50 }, (_, i) => [
    i * 1.25,
    i === 20 ? 2.5 / Math.SQRT2 : 0.01,
  ]);
  const data = series(points);

  test('a marker stands on the displayed point with its tooltip in the display amplitude type', () => {
    const [m] = build_identified_peak_markers({
      peaks: [peak({ index: 20, prominence: 2, deviationPercent: -1.25 })],
      chartSeriesData: data,
      sourceAmplitudeType: 'Peak',
      displayAmplitudeType: 'RMS',
      unit: 'mm/s',
      language: 'en',
    });
    expect(m).toEqual({
      id: 'peak-1',
      name: '1X',
      coord: [25, 2.5 / Math.SQRT2],
      value: 2.5 / Math.SQRT2,
      tooltipText: [
        'Frequency: <b>25 Hz</b>',
        'Order: <b>1X</b>',
        'Amplitude: <b>1.76777 <bdi class="file-text file-text--cut">mm/s</bdi> RMS</b>',
        'Prominence: <b>1.41421 <bdi class="file-text file-text--cut">mm/s</bdi> RMS</b>',
        'Class: <b>Harmonic</b>',
        'Relation: <b>1X</b>',
        'Deviation: <b>-1.25%</b>',
      ].join('<br/>'),
    });
  });

  test('names fall back from the relation to the order to "—"; peaks without a drawn point are left out', () => {
    const markers = build_identified_peak_markers({
      peaks: [
        peak({ id: 'a', index: 3, relation: null, order: 1.5 }),
        peak({ id: 'b', index: 4, relation: null, order: null, classification: 'non_synchronous' }),
        peak({ id: 'c', index: 99 }),
        peak({ id: 'd', index: 5, relation: '<b>' }),
      ],
      chartSeriesData: series([...points.slice(0, 5), [NaN, 1]]),
      sourceAmplitudeType: 'RMS',
      displayAmplitudeType: 'RMS',
      unit: '',
      language: 'bg',
    });
    expect(markers.map((m) => [m.id, m.name])).toEqual([
      ['a', '1.5X'],
      ['b', '—'],
    ]);
    expect(markers[1].tooltipText).toContain('Клас: <b>Несинхронна</b>');
    expect(markers[1].tooltipText).toContain('Амплитуда: <b>0.01 RMS</b>');
  });

  test('relation texts are escaped', () => {
    const [m] = build_identified_peak_markers({
      peaks: [peak({ index: 1, relation: '<img>' })],
      chartSeriesData: data,
      sourceAmplitudeType: 'Peak',
      displayAmplitudeType: 'Peak',
      unit: 'g',
      language: 'en',
    });
    expect(m.tooltipText).toContain('Relation: <b>&lt;img&gt;</b>');
  });
});
