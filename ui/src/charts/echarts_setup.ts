// The charting library as the page uses it: the 2D parts it needs, and the two chart themes.

import * as echarts from 'echarts/core';
import { LineChart } from 'echarts/charts';
import {
  AxisPointerComponent,
  DatasetComponent,
  DataZoomInsideComponent,
  DataZoomSliderComponent,
  GridComponent,
  MarkLineComponent,
  MarkPointComponent,
  ToolboxComponent,
  TooltipComponent,
} from 'echarts/components';
import { CanvasRenderer } from 'echarts/renderers';
import { CHART_THEME_NAMES, chart_theme } from '../settings/theme';

echarts.use([
  LineChart,
  DatasetComponent,
  GridComponent,
  TooltipComponent,
  AxisPointerComponent,
  DataZoomInsideComponent,
  DataZoomSliderComponent,
  ToolboxComponent,
  MarkLineComponent,
  MarkPointComponent,
  CanvasRenderer,
]);
echarts.registerTheme(CHART_THEME_NAMES.light, chart_theme('light'));
echarts.registerTheme(CHART_THEME_NAMES.dark, chart_theme('dark'));

export { echarts };
export type ECharts = echarts.ECharts;
