import { describe, expect, it } from 'vitest';
import { spectrum_chart_export } from './analysis_handover';
import { register_chart_export } from '../export/chart_image';
import type { ECharts } from '../charts/echarts_setup';
import type { ChartExport } from '../export/chart_export';

describe('hand-over to the frequency analysis', () => {
  it('takes the export of the live chart, or says it is not active', () => {
    const request = { kind: 'comparison' } as ChartExport;
    const live = { isDisposed: () => false } as ECharts;
    const gone = { isDisposed: () => true } as ECharts;
    const unregistered = { isDisposed: () => false } as ECharts;
    for (const chart of [live, gone]) register_chart_export(chart, () => request);
    const charts = new Map([
      ['s1', live],
      ['gone', gone],
      ['bare', unregistered],
    ]);
    expect(spectrum_chart_export(charts, 's1', 'bg')).toBe(request);
    for (const id of ['gone', 'bare'])
      expect(() => spectrum_chart_export(charts, id, 'bg')).toThrow('Графиката за избрания канал не е активна.');
    expect(() => spectrum_chart_export(charts, 'none', 'en')).toThrow(
      'The chart for the selected analysis channel is not active.',
    );
  });
});
