import { describe, expect, it } from 'vitest';
import { build_chart_model } from '../chart_options/chart_model';
import { long_input } from '../chart_options/test_inputs';
import { apply_model } from './use_chart_instance';

describe('a chart given a new model', () => {
  it('is set once a change: the range in view with the series that read it, markers alone, a layout whole', () => {
    const sets: [Record<string, unknown>, unknown][] = [];
    const chart = {
      setOption: (option: unknown, opts?: unknown) => void sets.push([option as Record<string, unknown>, opts]),
    };
    const tooltip = () => ({});
    const whole = build_chart_model(long_input());
    const zoomed = build_chart_model(long_input({ xInView: [[120, 130]] }), whole);
    const marked = build_chart_model(
      long_input({
        xInView: [[120, 130]],
        identifiedPeakMarkers: [{ id: 'p', name: '1X', coord: [123.45, 9], value: 9, tooltipText: '' }],
      }),
      zoomed,
    );
    const log = build_chart_model(long_input({ xInView: [[120, 130]], logAmplitude: true }), marked);
    apply_model(chart as never, whole, zoomed, tooltip);
    apply_model(chart as never, zoomed, marked, tooltip);
    apply_model(chart as never, marked, marked, tooltip);
    apply_model(chart as never, marked, log, tooltip);
    expect(sets.map(([option, opts]) => [Object.keys(option).sort(), opts ?? null])).toEqual([
      [['dataset', 'series'], null],
      [['series'], null],
      [
        Object.keys({ ...log.option, tooltip: 0 }).sort(),
        { replaceMerge: ['series', 'dataset', 'grid', 'xAxis', 'yAxis'] },
      ],
    ]);
  });
});
