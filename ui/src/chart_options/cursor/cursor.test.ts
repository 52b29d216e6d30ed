import { describe, expect, it } from 'vitest';
import { pick_peak_in_pixel_window, type XYColumns } from './peak_snap';
import { click_reference, reference_tolerance, relative_text } from './relative_cursor';
import { cursor_conditions, next_cursor_mode, type CursorInputs } from './cursor_conditions';
import { tooltip_html } from './tooltip';

const cols = (x: number[], y: number[]): XYColumns => ({ x: Float64Array.from(x), y: Float64Array.from(y) });
const pts = (ys: (number | null)[], step = 1): XYColumns =>
  cols(
    ys.map((_, i) => i * step),
    ys.map((y) => y ?? NaN),
  );
const win = (points: XYColumns, low: number, high: number, seriesIndex = 0) => ({
  points,
  seriesIndex,
  gridIndex: seriesIndex,
  low,
  high,
});

describe('peak snapping', () => {
  it.each([
    ['local maximum beats a higher edge', [win(pts([9, 1, 5, 2, 0]), 0, 4)], 2],
    ['equal neighbours: first in x wins', [win(pts([0, 4, 4, 0]), 0, 3)], 1],
    ['edge peak only as highest point', [win(pts([1, 2, 3]), 0, 2)], 2],
    ['neighbours outside the window still count', [win(pts([0, 1, 5, 9]), 2, 2)], 2],
    ['non-finite neighbour is no maximum', [win(pts([0, 3, null, 1, 0]), 0, 4)], 1],
    ['nothing in the window', [win(pts([1, 2, 3]), 5, 6)], null],
  ] as const)('%s', (_, windows, index) => {
    expect(pick_peak_in_pixel_window(windows)?.dataIndex ?? null).toBe(index);
  });

  it('looks across channels; a later one wins only when strictly higher', () => {
    const a = pts([0, 5, 0]);
    const b = pts([0, 5, 0]);
    const c = pts([0, 6, 0]);
    expect(pick_peak_in_pixel_window([win(a, 0, 2, 0), win(b, 0, 2, 1)])?.seriesIndex).toBe(0);
    expect(pick_peak_in_pixel_window([win(a, 0, 2, 0), win(c, 0, 2, 1)])).toEqual({
      seriesIndex: 1,
      gridIndex: 1,
      dataIndex: 1,
      x: 1,
      y: 6,
    });
  });

  it('searches only the window of a long series', () => {
    const n = 1_000_000;
    const long = {
      x: Float64Array.from({ length: n }, (_, i) => i * 0.5),
      y: Float64Array.from({ length: n }, (_, i) => Math.sin(i)),
    };
    const hit = pick_peak_in_pixel_window([win(long, 100, 104)]);
    expect(hit && hit.x >= 100 && hit.x <= 104).toBe(true);
  });
});

describe('relative cursor', () => {
  it('sets, keeps and removes the reference', () => {
    const tol = reference_tolerance(pts([0, 0, 0], 0.5));
    expect(tol).toBeCloseTo(0.255, 12);
    expect(click_reference(null, 10, tol)).toBe(10);
    expect(click_reference(10, 10.2, tol)).toBeNull();
    expect(click_reference(10, 11, tol)).toBe(10);
    expect(click_reference(null, null, tol)).toBeNull();
    expect(reference_tolerance(cols([1], [0]))).toBe(1e-12);
  });

  it.each([
    ['spectrum', 2.5, 'Hz', null, '', '<br/>Frel: <b>2.5 Hz</b>'],
    ['spectrum', 120, 'RPM', null, '', '<br/>Frel: <b>2 Hz</b> (120 RPM)'],
    ['spectrum', 0.5, 'Orders', 20, '', '<br/>Frel: <b>10 Hz</b> (0.5 order)'],
    ['time', -2.5, 'Hz', null, ' MS ', '<br/>Trel: <b>2.5 ms</b><br/>Fcalc: <b>400 Hz</b>'],
    ['time', 250, 'Hz', null, 'µs', '<br/>Trel: <b>250 µs</b><br/>Fcalc: <b>4000 Hz</b>'],
    ['time', 2, 'Hz', null, 's', '<br/>Trel: <b>2 s</b><br/>Fcalc: <b>0.5 Hz</b>'],
    ['time', 0, 'Hz', null, 's', '<br/>Trel: <b>0 µs</b><br/>Fcalc: <b>—</b>'],
    ['other', 3, 'Hz', null, '', ''],
  ] as const)('%s distance %s %s', (kind, d, unit, ref, xUnit, want) => {
    expect(relative_text(kind, d, unit, ref, xUnit)).toBe(want);
  });
});

describe('cursor conditions', () => {
  const base: CursorInputs = {
    mode: 'peak',
    spectrumChart: true,
    displayMode: 'overlay',
    visibleCount: 1,
    synchronizationEnabled: false,
  };
  it.each([
    ['peak on one spectrum', {}, { peakActive: true, shown: true, verticalLine: false, libraryMoves: false }],
    ['peak mode on a time chart shows nothing', { spectrumChart: false }, { peakActive: false, shown: false }],
    [
      'normal, one channel: nearest point',
      { mode: 'normal' },
      { nearestPoint: true, free: false, shown: true, verticalLine: false },
    ],
    [
      'normal, two channels: free line',
      { mode: 'normal', visibleCount: 2 },
      { free: true, verticalLine: true, libraryMoves: true },
    ],
    [
      'relative on two spectra needs the flag',
      { mode: 'relative', visibleCount: 2 },
      { relativeActive: false, shown: false },
    ],
    [
      'relative on two spectra with the flag',
      { mode: 'relative', visibleCount: 2, synchronizationEnabled: true },
      { relativeActive: true, verticalLine: true },
    ],
    [
      'relative on an overlaid waveform',
      { mode: 'relative', spectrumChart: false, visibleCount: 3 },
      { relativeActive: true },
    ],
    [
      'relative on stacked waveforms without sync',
      { mode: 'relative', spectrumChart: false, visibleCount: 3, displayMode: 'stacked' },
      { relativeActive: false },
    ],
    [
      'sync needs stacked and two channels',
      { displayMode: 'stacked', visibleCount: 2, synchronizationEnabled: true },
      { synchronized: true, verticalLine: true },
    ],
    ['off', { mode: 'off' }, { shown: false }],
  ] as const)('%s', (_, over, want) => {
    expect(cursor_conditions({ ...base, ...over })).toMatchObject(want);
  });

  it('choosing the current mode switches it off', () => {
    expect([
      next_cursor_mode('peak', 'peak'),
      next_cursor_mode('off', 'normal'),
      next_cursor_mode('normal', 'relative'),
    ]).toEqual(['off', 'normal', 'relative']);
  });
});

describe('tooltip', () => {
  it('escapes file texts and formats values', () => {
    const html = tooltip_html({
      label: 'Frequency',
      x: 12.5,
      xDecimals: 3,
      xUnit: 'Hz',
      relative: '',
      lines: [
        {
          marker: '<span class="m"></span>',
          name: '<img src=x onerror=alert(1)>',
          value: 1.23456789,
          unit: 'mm/s',
          amplitudeType: 'RMS',
        },
        { marker: '', name: 'b', value: null, unit: '', amplitudeType: '' },
      ],
    });
    expect(html).toBe(
      'Frequency: <b>12.500 Hz</b><br/><span class="m"></span><bdi class="file-text file-text--cut">&lt;img src=x onerror=alert(1)&gt;</bdi>: <b>1.23457</b> <bdi class="file-text file-text--cut">mm/s</bdi> (RMS)<br/><bdi class="file-text file-text--cut">b</bdi>: <b>-</b>',
    );
  });
});
