import { describe, expect, it } from 'vitest';
import bg from '../locales/bg';
import type { MeasurementChannel } from '../types/measurement';
import { build_chart_model, type ChartModelInput } from './chart_model';
import { cursor_tooltip } from './cursor/tooltip';
import { cursor_conditions } from './cursor/cursor_conditions';

const spectrum = (id: string, name: string): MeasurementChannel => ({
  id,
  name,
  dataType: 'spectrum',
  x: [0, 10, 20, 30],
  y: [4, 1, 3, 1],
  xUnit: 'Hz',
  yUnit: 'mm/s',
  amplitudeType: 'Peak',
});

function input(over: Partial<ChartModelInput>): ChartModelInput {
  return {
    t: bg,
    theme: 'light',
    channels: [spectrum('a', 'A (ch1)'), spectrum('b', '<b>B</b> (ch2)'), spectrum('c', 'C (ch3)')],
    visibleIds: ['a', 'b', 'c'],
    displayMode: 'overlay',
    displayAmplitudeType: 'Peak',
    logAmplitude: false,
    unit: 'Hz',
    ordersReferenceHz: 10,
    rotationFrequencyHz: 10,
    rotationStatus: 'entered',
    harmonicCount: 10,
    harmonicMarkersEnabled: true,
    colourPreferences: {},
    boxHeight: 436,
    boxWidth: 0,
    xWindow: { start: 0, end: 100 },
    cursor: cursor_conditions({
      mode: 'peak',
      spectrumChart: true,
      displayMode: 'overlay',
      visibleCount: 3,
      synchronizationEnabled: false,
    }),
    relativeReference: null,
    identifiedPeakMarkers: [],
    onCopy: () => {},
    onSave: () => {},
    ...over,
  };
}

type Opt = {
  grid: { top: unknown; height?: unknown }[];
  xAxis: Record<string, unknown>[];
  yAxis: Record<string, unknown>[];
  series: Record<string, unknown>[];
  dataset: { source: { x: number[] } }[];
};

describe('chart model', () => {
  it('stacks visible channels and parks hidden ones outside', () => {
    const m = build_chart_model(input({ displayMode: 'stacked', visibleIds: ['a', 'c'] }));
    const o = m.option as unknown as Opt;
    expect(o.grid.map((g) => [g.top, g.height])).toEqual([
      [32, 159],
      ['110%', 0],
      [203, 159],
    ]);
    expect(o.xAxis.map((x) => x.name)).toEqual(['', '', 'Честота (Hz), Δf=10 Hz']);
    expect(o.yAxis.map((y) => y.name)).toEqual(['Амплитуда [mm/s Peak]', '', '']);
    expect(o.dataset.map((d) => d.source.x.length)).toEqual([4, 0, 4]);
    expect(o.series.map((s) => s.datasetIndex)).toEqual([0, 1, 2]);
    expect(m.visible).toEqual([0, 2]);
  });

  it('draws harmonics on the first series, log axis when asked, range from 0 to the largest x', () => {
    const o = build_chart_model(input({ logAmplitude: true, unit: 'RPM' })).option as unknown as Opt;
    const lines = (o.series[0].markLine as { data: { name: string; xAxis: number }[] }).data;
    expect(lines.map((l) => [l.name, l.xAxis])).toEqual([
      ['1X', 600],
      ['2X', 1200],
      ['3X', 1800],
    ]);
    expect((o.series[1].markLine as { data: unknown[] }).data).toEqual([]);
    expect(o.yAxis[0]).toMatchObject({ type: 'log', logBase: 10 });
    expect(o.xAxis[0]).toMatchObject({ min: 0, max: 1800 });
  });

  it('keeps the parts whose inputs stay: a new 1X changes only the series of a spectrum chart, nothing of a waveform chart', () => {
    const base = input({});
    const first = build_chart_model(base);
    const next = build_chart_model({ ...base, rotationFrequencyHz: 12 }, first);
    expect(next.parts.dataset).toBe(first.parts.dataset);
    expect(next.parts.layout).toBe(first.parts.layout);
    expect(next.parts.series).not.toBe(first.parts.series);
    const lines = (next.parts.series.value[0] as { markLine: { data: { name: string; xAxis: number }[] } }).markLine
      .data;
    expect(lines.map((l) => l.xAxis)).toEqual([12, 24]);
    // The x unit of a spectrum chart converts its points again.
    expect(build_chart_model({ ...base, unit: 'RPM' }, first).parts.dataset).not.toBe(first.parts.dataset);

    const wave: MeasurementChannel = {
      id: 'w',
      name: 'W',
      dataType: 'time',
      x: [0, 1, 2],
      y: [1, -1, 1],
      xUnit: 'ms',
      yUnit: 'g',
    };
    const cursor = cursor_conditions({
      mode: 'peak',
      spectrumChart: false,
      displayMode: 'overlay',
      visibleCount: 1,
      synchronizationEnabled: false,
    });
    const waveInput = { ...base, channels: [wave], visibleIds: ['w'], cursor };
    const time = build_chart_model(waveInput);
    const again = build_chart_model(
      {
        ...waveInput,
        rotationFrequencyHz: 12,
        unit: 'Orders',
        displayAmplitudeType: 'RMS',
        logAmplitude: true,
        harmonicCount: 3,
      },
      time,
    );
    expect(again.parts).toEqual(time.parts);
    for (const key of ['points', 'dataset', 'layout', 'series'] as const)
      expect(again.parts[key]).toBe(time.parts[key]);
  });

  it('escapes channel names in the tooltip and adds the relative distance', () => {
    const cursor = cursor_conditions({
      mode: 'relative',
      spectrumChart: true,
      displayMode: 'overlay',
      visibleCount: 1,
      synchronizationEnabled: false,
    });
    const model = build_chart_model(input({ visibleIds: ['b'], cursor, relativeReference: 10 }));
    const html = cursor_tooltip(
      {
        t: bg,
        model,
        channels: input({}).channels,
        unit: 'Hz',
        displayAmplitudeType: 'Peak',
        ordersReferenceHz: null,
        relativeReference: 10,
      },
      [{ seriesIndex: 1, seriesName: '<b>B</b> (ch2)', marker: '', value: [20, 3] }],
    );
    expect(html).toBe(
      'Честота: <b>20.000 Hz</b><br/><bdi class="file-text file-text--cut">&lt;b&gt;B&lt;/b&gt; (ch2)</bdi>: <b>3.00000</b> <bdi class="file-text file-text--cut">mm/s</bdi> (Peak)<br/>Frel: <b>10 Hz</b>',
    );
  });
});
