// The life of a 2D chart in its box, the same for every 2D view: made (`init_chart`) once its box
// is there, in the chart theme of the page theme, and made anew for another theme or key; given
// its first option at once and each new one as it comes, in the view's own way (`set`: replaced
// whole, lazily or at once, its series replaced, or only the parts that changed); fitted to its
// box as the box resizes (`follow_box`); put right on the frame after the toolbox's restore (the
// library's own restore goes back to the chart's first option); and disposed of when it goes.
// What the view hangs on the chart goes on in `made`; the function that returns takes it off
// before the chart is disposed.

import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import type { ECharts } from './echarts_setup';
import { init_chart } from './init_chart';
import { follow_box } from './follow_box';
import type { ResolvedTheme } from '../types/measurement';

export interface ChartLife<O> {
  box: RefObject<HTMLElement | null>;
  theme: ResolvedTheme;
  /** The option to show; none leaves the chart as it is. */
  option: O | null;
  /** Sets `option` on `chart`: the first of a chart made (`previous` null), or the next one. */
  set: (chart: ECharts, option: O, previous: O | null) => void;
  /** The chart is made anew whenever this changes, as for another theme. */
  key?: string;
  /** No chart while false (its box is not shown). */
  shown?: boolean;
  /** Set to the live chart while there is one. */
  chartRef: RefObject<ECharts | null>;
  /** The chart is made and has its first option; returns what undoes the view's part before it goes. */
  made?: (chart: ECharts) => (() => void) | void;
  /** On the frame after the toolbox's restore: puts the chart right (`shown`, the option last set). */
  restore?: (chart: ECharts, shown: O | null) => void;
  /** After each report of the box's size, the chart fitted to it. */
  resized?: (chart: ECharts) => void;
}

export function useChart<O>(life: ChartLife<O>): void {
  const { box, chartRef, theme, option, key = '', shown = true } = life;
  const latest = useRef(life);
  latest.current = life;
  // The option the chart shows, as last set on it.
  const applied = useRef<O | null>(null);

  useLayoutEffect(() => {
    const element = box.current;
    if (!element || !shown) return;
    const chart = init_chart(element, theme);
    chartRef.current = chart;
    const first = latest.current.option;
    if (first !== null) latest.current.set(chart, first, null);
    applied.current = first;
    const unmade = latest.current.made?.(chart);
    if (latest.current.restore)
      chart.on('restore', () => {
        requestAnimationFrame(() => {
          if (!chart.isDisposed()) latest.current.restore?.(chart, applied.current);
        });
      });
    const stop = follow_box(
      element,
      () => chart,
      () => {
        if (!chart.isDisposed()) latest.current.resized?.(chart);
      },
    );
    return () => {
      stop();
      unmade?.();
      chart.dispose();
      chartRef.current = null;
      applied.current = null;
    };
  }, [box, chartRef, theme, key, shown]);

  useEffect(() => {
    const chart = chartRef.current;
    const previous = applied.current;
    if (!chart || chart.isDisposed() || option === null || previous === option) return;
    latest.current.set(chart, option, previous);
    applied.current = option;
  }, [option, chartRef]);
}
