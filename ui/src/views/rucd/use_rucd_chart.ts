// One chart of the RUCD view (`useChart`): each new option given with its series replaced, and
// the current option put back after the toolbox's restore.

import { useRef, type RefObject } from 'react';
import type { ECharts } from '../../charts/echarts_setup';
import { useChart } from '../../charts/use_chart';
import type { ResolvedTheme } from '../../types/measurement';
// The RUCD charts' parts and themes, registered by this import.
import './rucd_echarts';
import type { ChartOption } from '../../chart_options/rucd/chart_parts';

const replace_series = (chart: ECharts, option: ChartOption) => chart.setOption(option, { replaceMerge: ['series'] });

export function useRucdChart(
  box: RefObject<HTMLDivElement | null>,
  theme: ResolvedTheme,
  option: ChartOption | null,
  setup?: (chart: ECharts) => void,
): RefObject<ECharts | null> {
  const chartRef = useRef<ECharts | null>(null);
  useChart({
    box,
    chartRef,
    theme,
    option,
    set: (chart, next, previous) => (previous ? replace_series(chart, next) : chart.setOption(next)),
    made: setup,
    restore: (chart, shown) => {
      if (shown) replace_series(chart, shown);
    },
  });
  return chartRef;
}
