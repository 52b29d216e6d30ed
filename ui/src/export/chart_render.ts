// Exported chart images drawn off the page's main thread: a chart instance of its own on an
// offscreen canvas (in the export worker), given the option of chart_export.ts and drawn once,
// then encoded as PNG or read as pixels. The legend is measured after a first layout and the
// plot made room for it.

import * as echarts from 'echarts/core';
import { LineChart } from 'echarts/charts';
import {
  DataZoomInsideComponent,
  DatasetComponent,
  GridComponent,
  LegendComponent,
  MarkLineComponent,
  MarkPointComponent,
} from 'echarts/components';
import { CanvasRenderer } from 'echarts/renderers';
import { CHART_THEME_NAMES, chart_theme } from '../settings/theme';
import { with_option_defaults } from '../chart_options/option_defaults';
import { LEGEND_ROW, export_chart_option, legend_names, type ChartExport, type ImageSize } from './chart_export';
import type { ReportImage } from '../report/report_layout';

echarts.use([
  LineChart,
  DatasetComponent,
  GridComponent,
  LegendComponent,
  DataZoomInsideComponent,
  MarkLineComponent,
  MarkPointComponent,
  CanvasRenderer,
]);
echarts.registerTheme(CHART_THEME_NAMES.light, chart_theme('light'));
// Texts are measured on an offscreen canvas: there is no document here.
echarts.setPlatformAPI({ createCanvas: () => new OffscreenCanvas(1, 1) as unknown as HTMLCanvasElement });

interface ChartInternals {
  getModel(): { getComponent(type: string): unknown };
  getViewOfComponentModel(model: unknown): { group: { getBoundingRect(): { height: number } } };
}

function legend_height(chart: echarts.ECharts): number {
  const internals = chart as unknown as ChartInternals;
  const model = internals.getModel().getComponent('legend');
  return model ? Math.ceil(internals.getViewOfComponentModel(model).group.getBoundingRect().height) : 0;
}

/** Draws the chart at `size` on a canvas of its own and hands the canvas to `read`. */
async function with_drawn_chart<T>(
  request: ChartExport,
  size: ImageSize,
  read: (canvas: OffscreenCanvas) => Promise<T> | T,
): Promise<T> {
  const canvas = new OffscreenCanvas(1, 1);
  const chart = echarts.init(canvas as unknown as HTMLElement, CHART_THEME_NAMES.light, {
    renderer: 'canvas',
    width: size.width,
    height: size.height,
    devicePixelRatio: size.pixelRatio,
  });
  try {
    let legend = legend_names(request).length > 0 ? LEGEND_ROW : 0;
    chart.setOption(with_option_defaults(export_chart_option(request, size, legend)));
    if (legend > 0) {
      const measured = legend_height(chart);
      if (measured > 0 && measured !== legend) {
        legend = measured;
        chart.setOption(with_option_defaults(export_chart_option(request, size, legend)), { notMerge: true });
      }
    }
    chart.getZr().flush();
    return await read(canvas);
  } finally {
    chart.dispose();
  }
}

/** The chart drawn at `size` as PNG bytes. */
export function render_chart_png(request: ChartExport, size: ImageSize): Promise<Uint8Array> {
  return with_drawn_chart(
    request,
    size,
    async (canvas) => new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer()),
  );
}

/** The chart drawn at `size` as opaque pixels (it is drawn on white). */
export function render_chart_pixels(request: ChartExport, size: ImageSize): Promise<ReportImage> {
  return with_drawn_chart(request, size, (canvas) => {
    const { width, height } = canvas;
    const rgba = canvas.getContext('2d')!.getImageData(0, 0, width, height).data;
    const rgb = new Uint8Array(width * height * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
      rgb[j] = rgba[i];
      rgb[j + 1] = rgba[i + 1];
      rgb[j + 2] = rgba[i + 2];
    }
    return { width, height, rgb };
  });
}
