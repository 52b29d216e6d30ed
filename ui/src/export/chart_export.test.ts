import { describe, expect, it } from 'vitest';
import bg from '../locales/bg';
import { cursor_conditions } from '../chart_options/cursor/cursor_conditions';
import type { LoadedComparisonSpectrum } from '../comparison/comparison_model';
import {
  export_chart_option,
  image_size,
  legend_names,
  type ChartExport,
  type MeasurementChartExport,
} from './chart_export';
import { LONG_LINES, long_input, spectrum } from '../chart_options/test_inputs';

// A dark-themed chart on screen with its relative cursor in use.
function measurement(over: Partial<MeasurementChartExport['input']> = {}): MeasurementChartExport {
  return {
    kind: 'measurement',
    zoom: { start: 10, end: 60 },
    input: {
      t: bg,
      theme: 'dark',
      channels: [spectrum('a', 'A (ch1)'), spectrum('b', 'B (ch2)')],
      visibleIds: ['a', 'b'],
      displayMode: 'overlay',
      displayAmplitudeType: 'Peak',
      logAmplitude: false,
      unit: 'Hz',
      ordersReferenceHz: 10,
      rotationFrequencyHz: 10,
      rotationStatus: 'entered',
      harmonicCount: 2,
      harmonicMarkersEnabled: true,
      colourPreferences: {},
      boxHeight: 300,
      boxWidth: 0,
      xWindow: { start: 10, end: 60 },
      cursor: cursor_conditions({
        mode: 'relative',
        spectrumChart: true,
        displayMode: 'overlay',
        visibleCount: 2,
        synchronizationEnabled: false,
      }),
      relativeReference: 20,
      identifiedPeakMarkers: [],
      ...over,
    },
  };
}

type Option = {
  backgroundColor: string;
  toolbox?: unknown;
  axisPointer?: unknown;
  tooltip: { show: boolean };
  legend: { show: boolean; data?: string[]; bottom?: number };
  dataZoom: Record<string, unknown>[];
  grid: { top: number; height?: number; bottom?: number }[] | { bottom: number };
  series: { color: string; markLine?: { data: { name: string }[] } }[];
  dataset: { source: { x: number[] } }[];
};
const option = (request: ChartExport, size = { width: 1200, height: 600 }, legend = 16) =>
  export_chart_option(request, size, legend) as unknown as Option;

describe('exported chart images', () => {
  it.each([
    [
      { width: 760, height: 150 },
      { width: 1200, height: 600 },
    ],
    [
      { width: 1500.4, height: 420 },
      { width: 1500, height: 600 },
    ],
    [
      { width: 1900, height: 900 },
      { width: 1900, height: 900 },
    ],
  ])('a chart of %j on screen is saved at %j, pixel ratio 2', (screen, size) => {
    expect(image_size(screen)).toEqual({ ...size, pixelRatio: 2 });
  });

  it('draw the data and markers in the light theme on white, with the zoom window and a legend, never a cursor', () => {
    const o = option(measurement());
    expect(o.backgroundColor).toBe('#ffffff');
    expect([o.toolbox, o.axisPointer, o.tooltip.show]).toEqual([undefined, undefined, false]);
    expect(o.dataZoom).toEqual([{ type: 'inside', xAxisIndex: [0], start: 10, end: 60 }]);
    // The light palette's line colours, the harmonic markers, no relative-cursor reference.
    expect(o.series.map((s) => s.color)).toEqual(['#5070dd', '#b6d634']);
    expect(o.series[0].markLine?.data.map((d) => d.name)).toEqual(['1X', '2X']);
    expect(o.legend).toMatchObject({ show: true, data: ['A (ch1)', 'B (ch2)'], bottom: 6 });
    // The slider's room goes to the legend: 78 − 30 + 16 + 6 + 6.
    expect((o.grid as { bottom: number }[])[0].bottom).toBe(76);
  });

  it('draw every point of a long series, whatever is in view on screen', () => {
    const { onCopy: _copy, onSave: _save, ...screen } = long_input({ xInView: [[120, 130]] });
    const o = option({ kind: 'measurement', input: screen, zoom: { start: 12, end: 13 } });
    expect(o.dataset[0].source.x.length).toBe(LONG_LINES);
  });

  it('have no legend for one line; stacked plot areas reach down to the lower margin', () => {
    const one = measurement({ visibleIds: ['a'] });
    expect(legend_names(one)).toEqual([]);
    expect(option(one).legend.show).toBe(false);
    expect((option(one).grid as { bottom: number }[])[0].bottom).toBe(48);
    const stacked = option(measurement({ displayMode: 'stacked' }), { width: 1200, height: 600 }, 16);
    const areas = stacked.grid as { top: number; height: number }[];
    // 600 + 30 − 28 of legend room, less the stacked margins (32 above, 74 below, 12 between).
    expect(areas.map((g) => [g.top, g.height])).toEqual([
      [32, 242],
      [286, 242],
    ]);
    expect(areas[1].top + areas[1].height).toBe(600 - 44 - 28);
  });

  it('export the comparison in the light theme with its window and a legend of the spectra', () => {
    const spectra = ['s1', 's2'].map((id, i) => ({
      spectrumId: id,
      filePath: `/data/run${i}.fft`,
      channelId: 'ch1',
      channelName: 'Channel 1',
      quantity: 'Velocity',
      unit: 'mm/s',
      fileName: `run${i}.fft`,
      fmax: 400.2,
      df: 1,
      points: [
        [0, 1],
        [400.2, 2],
      ],
    })) as LoadedComparisonSpectrum[];
    const o = option({
      kind: 'comparison',
      spectra,
      colours: { s1: '#5470c6', s2: '#ee6666' },
      chartLabels: bg.chart,
      xMax: 401,
      zoom: { startValue: 100, endValue: 200 },
    });
    expect([o.backgroundColor, o.toolbox, o.tooltip.show]).toEqual(['#ffffff', undefined, false]);
    expect(o.dataZoom).toMatchObject([{ type: 'inside', startValue: 100, endValue: 200 }]);
    expect(o.series.map((s) => s.color)).toEqual(['#5470c6', '#ee6666']);
    expect(o.legend.data).toEqual(['run0.fft · Channel 1', 'run1.fft · Channel 1']);
    expect((o.grid as { bottom: number }).bottom).toBe(72 - 30 + 28);
  });
});
