import { describe, expect, it } from 'vitest';
import bg from '../locales/bg';
import type { MeasurementChannel } from '../types/measurement';
import { build_chart_model } from './chart_model';
import { cursor_tooltip } from './cursor/tooltip';
import { cursor_conditions } from './cursor/cursor_conditions';
import { pick_peak_in_pixel_window } from './cursor/peak_snap';
import { DISPLAY_POINTS } from './decimation';
import { input, LONG_LINES as n, LONG_SPIKES, long_input } from './test_inputs';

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

describe('a long series on screen', () => {
  type Drawn = { x: number[]; y: number[] };
  const drawn = (m: { option: unknown }) => (m.option as unknown as { dataset: { source: Drawn }[] }).dataset[0].source;
  // The stored line of each drawn point: its x read back.
  const lines_of = (d: Drawn) => d.x.map((x) => Math.round(x * 100));
  const stored = (line: number) => LONG_SPIKES.get(line) ?? 1;

  it('is drawn as its display series, every spike and both ends kept; the model keeps every point', () => {
    const m = build_chart_model(long_input());
    const d = drawn(m);
    expect(d.x.length).toBeLessThanOrEqual(DISPLAY_POINTS + 2);
    const lines = lines_of(d);
    expect(lines).toEqual(expect.arrayContaining([0, ...LONG_SPIKES.keys(), n - 1]));
    // Stored as RMS, drawn as Peak; the 0 Hz line at 0.
    lines.forEach((line, k) => expect(d.y[k]).toBe(line === 0 ? 0 : stored(line) * Math.SQRT2));
    expect(m.points[0].x.length).toBe(n);
    expect((m.option as unknown as Opt).xAxis[0]).toMatchObject({ min: 0, max: 999.99 });
  });

  it('is made again for the range in view: every line there, and only the points change', () => {
    const whole = build_chart_model(long_input());
    const zoomed = build_chart_model(long_input({ xInView: [[120, 130]] }), whole);
    const lines = lines_of(drawn(zoomed));
    expect(lines.filter((l) => l >= 12_000 && l <= 13_000)).toEqual(Array.from({ length: 1001 }, (_, k) => 12_000 + k));
    expect(lines.length).toBeLessThan(1001 + 2 * (DISPLAY_POINTS / 40) * 2 + 2);
    expect(zoomed.parts.dataset).not.toBe(whole.parts.dataset);
    for (const key of ['points', 'layout', 'series'] as const) expect(zoomed.parts[key]).toBe(whole.parts[key]);
    // The same range again draws the same points.
    expect(build_chart_model(long_input({ xInView: [[120, 130]] }), zoomed).parts.dataset).toBe(zoomed.parts.dataset);
  });

  it('snaps and reads from every point, also where the display series has none', () => {
    const m = build_chart_model(long_input());
    const shown = new Set(lines_of(drawn(m)));
    const hidden = Array.from({ length: 200 }, (_, k) => 40_000 + k).find((l) => !shown.has(l))!;
    expect(hidden).toBeDefined();
    const hit = pick_peak_in_pixel_window([
      { points: m.points[0], seriesIndex: 0, gridIndex: 0, low: 123.4, high: 123.5 },
    ]);
    expect(hit).toMatchObject({ dataIndex: 12_345, x: 123.45, y: 9 * Math.SQRT2 });
    const html = cursor_tooltip(
      {
        t: bg,
        model: m,
        channels: long_input().channels,
        unit: 'Hz',
        displayAmplitudeType: 'Peak',
        ordersReferenceHz: null,
        relativeReference: null,
      },
      // The library reads the drawn series: another point, with another value.
      [{ seriesIndex: 0, seriesName: 'Long (ch1)', marker: '', value: [hidden / 100 + 0.07, 99] }],
      hidden / 100,
    );
    expect(html).toContain(`<b>${(hidden / 100).toFixed(3)} Hz</b>`);
    expect(html).toContain(`<b>${Math.SQRT2.toFixed(5)}</b>`);
  });
});
