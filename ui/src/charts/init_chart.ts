// A 2D chart in its box, with the chart theme of the resolved theme (the themes are registered
// by the views' chart setups). It stays reachable from its box as `korvaneChart`, for the page
// tests' look at the chart model.

import { init, type ECharts } from 'echarts/core';
import { CHART_THEME_NAMES } from '../settings/theme';
import type { ResolvedTheme } from '../types/measurement';

export function init_chart(box: HTMLElement, theme: ResolvedTheme): ECharts {
  const chart = init(box, CHART_THEME_NAMES[theme], { renderer: 'canvas' });
  Object.defineProperty(box, 'korvaneChart', { value: chart, configurable: true });
  return chart;
}
