// A chart in its box: 2D charts with the chart theme of the resolved theme (the themes are
// registered by the views' chart setups), 3D charts without one. Every option given to it passes
// through `with_option_defaults`, so that no axis writes its numbers in the library's own way, and
// its canvas strokes long lines in pieces (stroke_in_pieces). It
// stays reachable from its box as `korvaneChart`, for the page tests' look at the chart model.

import { init, type ECharts } from 'echarts/core';
import { CHART_THEME_NAMES } from '../settings/theme';
import type { ResolvedTheme } from '../types/measurement';
import { with_option_defaults } from './option_defaults';
import { chart_strokes_in_pieces } from './stroke_in_pieces';

export function init_chart(box: HTMLElement, theme: ResolvedTheme | null, devicePixelRatio?: number): ECharts {
  const chart = init(box, theme ? CHART_THEME_NAMES[theme] : undefined, { renderer: 'canvas', devicePixelRatio });
  chart_strokes_in_pieces((chart.getZr() as unknown as { painter: unknown }).painter);
  const setOption = chart.setOption.bind(chart) as (option: unknown, ...rest: unknown[]) => void;
  (chart as { setOption: (option: unknown, ...rest: unknown[]) => void }).setOption = (option, ...rest) =>
    // eslint-disable-next-line no-restricted-syntax -- forwards the caller's own arguments
    setOption(with_option_defaults(option), ...rest);
  Object.defineProperty(box, 'korvaneChart', { value: chart, configurable: true });
  return chart;
}
