// A chart in its box: 2D charts with the chart theme of the resolved theme (the themes are
// registered by the views' chart setups), 3D charts without one. Every option given to it passes
// through `with_option_defaults`, so that no axis writes its numbers in the library's own way, and
// its canvas strokes long lines in pieces (stroke_in_pieces). A 2D chart keeps its axis labels
// whole under the cursor's readings (whole_axis_labels). In a 2D chart only the primary
// button presses: the library's box zoom takes a press of any button for the start of a box, so
// a right-click for the context menu (whose release the menu's layer takes) left a box following
// the pointer, and the next click zoomed; nothing of a 2D chart needs another button. It stays
// reachable from its box as `korvaneChart`, for the page tests' look at the chart model.

import { init, type ECharts } from 'echarts/core';
import { CHART_THEME_NAMES } from '../settings/theme';
import type { ResolvedTheme } from '../types/measurement';
import { with_option_defaults } from '../chart_options/option_defaults';
import { chart_strokes_in_pieces } from './stroke_in_pieces';
import { keep_axis_labels_whole } from './whole_axis_labels';

function primary_only(e: Event): void {
  if ((e as MouseEvent).button !== 0) e.stopPropagation();
}

export function init_chart(box: HTMLElement, theme: ResolvedTheme | null, devicePixelRatio?: number): ECharts {
  const chart = init(box, theme ? CHART_THEME_NAMES[theme] : undefined, { renderer: 'canvas', devicePixelRatio });
  chart_strokes_in_pieces((chart.getZr() as unknown as { painter: unknown }).painter);
  if (theme) {
    for (const type of ['pointerdown', 'mousedown']) box.addEventListener(type, primary_only, true);
    keep_axis_labels_whole(chart);
  }
  const setOption = chart.setOption.bind(chart) as (option: unknown, ...rest: unknown[]) => void;
  (chart as { setOption: (option: unknown, ...rest: unknown[]) => void }).setOption = (option, ...rest) =>
    // eslint-disable-next-line no-restricted-syntax -- forwards the caller's own arguments
    setOption(with_option_defaults(option), ...rest);
  Object.defineProperty(box, 'korvaneChart', { value: chart, configurable: true });
  return chart;
}
