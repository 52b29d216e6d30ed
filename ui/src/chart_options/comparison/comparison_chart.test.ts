import { describe, expect, it } from 'vitest';
import { composed_text } from '../../format/file_text';
import {
  clamp_comparison_zoom,
  comparison_chart_option,
  comparison_tooltip_html,
  comparison_x_max,
  comparison_y_axis_name,
  cursor_graphics,
  cursor_visible,
  nearest_spectrum_point,
  pick_cursor_frequency,
  same_zoom,
  tooltip_position,
} from './comparison_chart';
import type { LoadedComparisonSpectrum } from '../../comparison/comparison_model';
import en from '../../locales/en';

function spectrum(
  id: string,
  points: [number, number][],
  extra: Partial<LoadedComparisonSpectrum> = {},
): LoadedComparisonSpectrum {
  return {
    spectrumId: id,
    filePath: `/m/${id}.fft`,
    channelId: 'ch1',
    channelName: null,
    quantity: null,
    unit: null,
    fileName: `${id}.fft`,
    fmax: null,
    df: null,
    points,
    ...extra,
  };
}

describe('frequency range and zoom window', () => {
  it('runs to the whole number at or above the largest extent', () => {
    expect(comparison_x_max([spectrum('a', [[0, 1]], { fmax: 400.2 })])).toBe(401);
    expect(
      comparison_x_max([
        spectrum('a', [
          [0, 1],
          [12.5, 2],
        ]),
        spectrum('b', [[0, 1]], { fmax: 3 }),
      ]),
    ).toBe(13);
    expect(comparison_x_max([spectrum('a', [])])).toBe(0);
  });

  it.each([
    [{ startValue: 0, endValue: 401 }, 401, null],
    [{ startValue: -10, endValue: 100 }, 401, { startValue: 0, endValue: 100 }],
    [{ startValue: 500, endValue: 600 }, 401, null],
    [{ startValue: 100, endValue: 900 }, 401, { startValue: 100, endValue: 401 }],
    [{ startValue: 50, endValue: 50 }, 401, null],
    [{ startValue: Number.NaN, endValue: 50 }, 401, null],
    [{ startValue: 10, endValue: 50 }, 0, null],
    [null, 401, null],
  ])('clamps %o to 0 … %d', (zoom, xMax, want) => {
    expect(clamp_comparison_zoom(zoom, xMax)).toEqual(want);
  });

  it('compares windows within 1e-9', () => {
    expect(same_zoom({ startValue: 1, endValue: 2 }, { startValue: 1 + 1e-10, endValue: 2 })).toBe(true);
    expect(same_zoom({ startValue: 1, endValue: 2 }, { startValue: 1.01, endValue: 2 })).toBe(false);
    expect([same_zoom(null, null), same_zoom(null, { startValue: 0, endValue: 1 })]).toEqual([true, false]);
  });

  it('hides a cursor outside the shown window', () => {
    expect(cursor_visible(100, { startValue: 200, endValue: 300 }, 401)).toBe(false);
    expect(cursor_visible(100, null, 401)).toBe(true);
    expect(cursor_visible(100, { startValue: 500, endValue: 600 }, 401)).toBe(true);
  });
});

describe('cursor', () => {
  const a = spectrum(
    'a',
    [
      [99.5, 1],
      [100.5, 2],
      [101.5, 3],
    ],
    { unit: 'mm/s', channelName: '<b>x</b>' },
  );
  const b = spectrum('b', [
    [99, 5],
    [100, 6],
    [101, 7],
  ]);

  it.each([
    [100, [99.5, 1]],
    [100.4, [100.5, 2]],
    [99.5, [99.5, 1]],
    [101.5, [101.5, 3]],
    [99.4, null],
    [101.6, null],
  ])('nearest point to %d', (f, want) => {
    expect(nearest_spectrum_point(a.points, f)).toEqual(want);
  });

  it('reads every spectrum at the cursor, escaping texts from files', () => {
    const html = comparison_tooltip_html('Frequency', 100, [a, b], (id) => (id === 'a' ? '#111111' : '#222222'));
    expect(html.split('<br/>')).toEqual([
      'Frequency: <b>100.0000</b> Hz',
      expect.stringMatching(
        /^<span style="[^"]*background-color:#111111;"><\/span><bdi[^>]*>a\.fft<\/bdi> · <bdi[^>]*>&lt;b&gt;x&lt;\/b&gt;<\/bdi>: <b>1\.0000<\/b> <bdi[^>]*>mm\/s<\/bdi>$/,
      ),
      expect.stringMatching(/background-color:#222222;"><\/span><bdi[^>]*>b\.fft<\/bdi>: <b>6\.0000<\/b>$/),
    ]);
    expect(comparison_tooltip_html('Frequency', null, [a], () => '#000')).toBe('Frequency (Hz)');
  });

  it('moves to the spectrum point nearest to the pointer in pixels', () => {
    const toPixel = (p: readonly [number, number]) => [p[0] * 10, 100 - p[1] * 10] as const;
    // At 100 Hz a reads 99.5 Hz (y 90 px) and b 100 Hz (y 40 px).
    expect(pick_cursor_frequency([a, b], [1000, 88], 100, toPixel)).toBe(99.5);
    expect(pick_cursor_frequency([a, b], [1000, 42], 100, toPixel)).toBe(100);
    expect(pick_cursor_frequency([a, b], [0, 0], 10, toPixel)).toBe(null);
  });

  it('draws a line over the plot and a circle per spectrum read', () => {
    const g = cursor_graphics(
      { x: 72, y: 42, width: 500, height: 300 },
      200,
      [
        { spectrumId: 'a', point: [1, 2], pixel: [200, 90] },
        { spectrumId: 'b', point: [1, 3], pixel: null },
        { spectrumId: 'c', point: [1, 4], pixel: [200, 80] },
      ],
      (id) => (id === 'a' ? '#ee6666' : undefined),
      'dark',
    );
    expect(g).toEqual([
      {
        type: 'line',
        id: 'comparison-persistent-cursor-line',
        silent: true,
        z: 100,
        shape: { x1: 200, y1: 42, x2: 200, y2: 342 },
        style: { stroke: '#b8b8b8', lineWidth: 1 },
      },
      {
        type: 'circle',
        id: 'comparison-persistent-cursor-point:a',
        silent: true,
        z: 101,
        shape: { cx: 200, cy: 90, r: 4 },
        style: { fill: '#ee6666', stroke: '#1f1f1f', lineWidth: 1 },
      },
      {
        type: 'circle',
        id: 'comparison-persistent-cursor-point:c',
        silent: true,
        z: 101,
        shape: { cx: 200, cy: 80, r: 4 },
        style: { fill: '#5470c6', stroke: '#1f1f1f', lineWidth: 1 },
      },
    ]);
  });
});

describe('cursor tooltip place', () => {
  it.each([
    ['right of the cursor', 100, { left: 114, top: 150 }],
    ['left of it near the right edge', 700, { left: 486, top: 150 }],
  ])('%s', (_, x, want) => {
    expect(tooltip_position(x, 200, 200, 100, 800, 400)).toEqual(want);
  });

  it('stays inside the box', () => {
    expect(tooltip_position(100, 10, 200, 100, 800, 400)).toEqual({ left: 114, top: 4 });
    expect(tooltip_position(100, 390, 200, 100, 800, 400)).toEqual({ left: 114, top: 296 });
    expect(tooltip_position(150, 200, 200, 100, 300, 400).left).toBe(4);
  });
});

describe('chart options', () => {
  it.each([
    [{ quantity: 'V', unit: 'mm/s' }, 'V (mm/s)'],
    [{ quantity: 'Acceleration' }, 'Acceleration'],
    [{ unit: 'g' }, 'g'],
    [{}, 'Amplitude'],
  ])('y axis name of %o', (extra, name) => {
    expect(composed_text(comparison_y_axis_name([spectrum('a', [], extra)], 'Amplitude'))).toBe(name);
  });

  it('draws one plain line per spectrum over 0 … xMax with the held window', () => {
    const long = Array.from({ length: 2000 }, (_, i) => [i, 1] as [number, number]);
    const o = comparison_chart_option({
      spectra: [spectrum('a', [[0, 1]], { channelName: 'Ch 1' }), spectrum('b', long)],
      colourOf: (id) => (id === 'a' ? '#5470c6' : '#ee6666'),
      theme: 'light',
      chartLabels: en.chart,
      xMax: 1999,
      zoom: { startValue: 10, endValue: 20 },
      onCopy: () => {},
      onSave: () => {},
    }) as Record<string, any>;
    expect(o.xAxis).toMatchObject({ min: 0, max: 1999, name: 'Frequency (Hz)', nameGap: 42 });
    expect(o.yAxis).toMatchObject({ name: 'Amplitude', nameGap: 54 });
    expect(o.dataZoom.map((z: any) => [z.type, z.startValue, z.endValue])).toEqual([
      ['inside', 10, 20],
      ['slider', 10, 20],
    ]);
    expect(o.series.map((s: any) => [s.id, s.name, s.lineStyle, s.showSymbol, s.sampling, s.datasetIndex])).toEqual([
      ['a', 'a.fft · Ch 1', { width: 1.3, color: '#5470c6' }, false, undefined, 0],
      ['b', 'b.fft', { width: 1.3, color: '#ee6666' }, false, 'minmax', 1],
    ]);
    expect(o.dataset[0].source).toEqual({ x: [0], y: [1] });
    expect([o.dataset[1].source.x[1999], o.dataset[1].source.y.length]).toEqual([1999, 2000]);
    expect(o.legend).toBeUndefined();
    expect(o.backgroundColor).toBe('#ffffff');
  });
});
