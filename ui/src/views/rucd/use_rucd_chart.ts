// One chart instance of the RUCD view in a box: created in the chart theme of the page theme
// (anew when the theme changes), given each new option with its series replaced, fitted to its
// box, and put back to the current option after the toolbox's restore.

import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import type { ECharts } from '../../charts/echarts_setup';
import { CHART_THEME_NAMES } from '../../settings/theme';
import type { ResolvedTheme } from '../../types/measurement';
import { echarts } from './rucd_echarts';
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
    const chart = echarts.init(element, CHART_THEME_NAMES[theme], { renderer: 'canvas' });
    chartRef.current = chart;
    // The chart stays reachable from its box, for the page tests' look at the chart model.
    Object.defineProperty(element, 'korvaneChart', { value: chart, configurable: true });
    if (latest.current) chart.setOption(latest.current);
    chart.on('restore', () => {
      requestAnimationFrame(() => {
        if (chart.isDisposed() || !latest.current) return;
        chart.setOption(latest.current, { replaceMerge: ['series'] });
      });
    });
    setupRef.current?.(chart);
    const observer = new ResizeObserver(() => {
      if (!chart.isDisposed()) chart.resize();
    });
    observer.observe(element);
    return () => {
      observer.disconnect();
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
