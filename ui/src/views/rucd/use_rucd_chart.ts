// One chart instance of the RUCD view in a box: created in the chart theme of the page theme
// (anew when the theme changes), given each new option with its series replaced, fitted to its
// box, and put back to the current option after the toolbox's restore.

import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import type { ECharts } from '../../charts/echarts_setup';
import { init_chart } from '../../charts/init_chart';
import { follow_box } from '../../charts/follow_box';
import type { ResolvedTheme } from '../../types/measurement';
// The RUCD charts' parts and themes, registered by this import.
import './rucd_echarts';
import type { ChartOption } from './chart_parts';

export function useRucdChart(
  box: RefObject<HTMLDivElement | null>,
  theme: ResolvedTheme,
  option: ChartOption | null,
  setup?: (chart: ECharts) => void,
): RefObject<ECharts | null> {
  const chartRef = useRef<ECharts | null>(null);
  const latest = useRef(option);
  latest.current = option;
  const setupRef = useRef(setup);
  setupRef.current = setup;

  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const chart = init_chart(element, theme);
    chartRef.current = chart;
    if (latest.current) chart.setOption(latest.current);
    chart.on('restore', () => {
      requestAnimationFrame(() => {
        if (chart.isDisposed() || !latest.current) return;
        chart.setOption(latest.current, { replaceMerge: ['series'] });
      });
    });
    setupRef.current?.(chart);
    const stop = follow_box(element, () => chart);
    return () => {
      stop();
      chart.dispose();
      chartRef.current = null;
    };
  }, [box, theme]);

  useEffect(() => {
    const chart = chartRef.current;
    if (!chart || chart.isDisposed() || !option) return;
    chart.setOption(option, { replaceMerge: ['series'] });
  }, [option]);

  return chartRef;
}
