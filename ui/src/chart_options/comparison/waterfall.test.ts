import { describe, expect, it } from 'vitest';
import {
  build_waterfall_lines,
  decimate_waterfall_line,
  default_waterfall_camera,
  envelope_waterfall_lines,
  line_buckets_outgrown,
  waterfall_line_buckets,
  waterfall_point_limit,
  waterfall_tooltip_html,
  waterfall_viewport,
} from './waterfall';

describe('waterfall lines', () => {
  it.each([
    [1, 6000],
    [20, 6000],
    [40, 3000],
    [200, 1000],
    [0, 6000],
  ])('%d spectra: %d points a line', (n, limit) => {
    expect(waterfall_point_limit(n)).toBe(limit);
  });

  it('keeps the ends, every turning point and every stride-th point', () => {
    // 8000 points rising, with a peak at 1001 (then a valley at 1002 and the rise again at 1003) and
    // a plateau from 3000 to 3004 that ends in a fall to 3005.
    const y = Array.from({ length: 8000 }, (_, k) => k);
    y[1001] = 5000;
    for (let k = 3001; k <= 3004; k++) y[k] = 3000;
    y[3005] = 2000;
    const points = y.map((v, k) => [k, v] as [number, number]);
    const kept = decimate_waterfall_line(points, 6000).map((p) => p[0]);
    const odd = kept.filter((k) => k % 2 === 1);
    expect(kept[0]).toBe(0);
    expect(kept.at(-1)).toBe(7999);
    expect(odd).toEqual([1001, 1003, 3005, 7999]);
    expect(kept.filter((k) => k % 2 === 0)).toHaveLength(4000);
    expect(decimate_waterfall_line(points.slice(0, 10), 6000)).toEqual(points.slice(0, 10));
  });

  it.each([
    // wide enough: the whole chart's height, raised by 11 % of it
    [930, 595, { left: 0, top: -65, width: 930, height: 595 }],
    [700, 400, { left: 0, top: -44, width: 700, height: 400 }],
    // narrow: a band across the middle, at least 120 px high, raised by 11 % of the band
    [460, 410, { left: 0, top: 89, width: 460, height: 190 }],
    [300, 700, { left: 0, top: 277, width: 300, height: 120 }],
    [300, 100, { left: 0, top: -11, width: 300, height: 100 }],
    // a chart not laid out yet
    [0, 0, { left: 0, top: 0, width: 0, height: 0 }],
  ])('draws a %d × %d chart in %o', (width, height, viewport) => {
    expect(waterfall_viewport(width, height)).toEqual(viewport);
  });

  it('draws each line as an envelope of its buckets, every peak kept, the same array while nothing changed', () => {
    const spectra = [0, 1].map((s) => ({
      points: Array.from({ length: 5000 }, (_, k) => [k, k === 1234 + s ? 99 : Math.sin(k)] as [number, number]),
    }));
    const lines = envelope_waterfall_lines(spectra, 200);
    lines.forEach((line, i) => {
      expect(line.length).toBeLessThanOrEqual(400);
      expect(line).toContainEqual([1234 + i, i + 1, 99]);
    });
    expect(envelope_waterfall_lines(spectra, 200)).toEqual(lines);
    expect(envelope_waterfall_lines(spectra, 200)[1]).toBe(lines[1]);
    expect(envelope_waterfall_lines(spectra.slice(1), 200)[0][0][1]).toBe(1);
  });

  it.each([
    // the default view of a 1280 px wide window: one bucket a device pixel of the frequency edge
    [1242, 339, 1, 232],
    [1242, 339, 2, 463],
    // a tiny chart and a huge one: 16 to the most
    [10, 10, 1, 16],
    [8000, 4000, 1, 900],
  ])('a %d × %d chart at pixel ratio %d draws lines of %d buckets', (width, height, ratio, buckets) => {
    expect(waterfall_line_buckets(default_waterfall_camera(), width, height, ratio, 900)).toBe(buckets);
  });

  it.each([
    [200, 300, false],
    [200, 301, true],
    [200, 100, false],
    [200, 99, true],
  ])('lines of %d buckets drawn again for %d: %s', (drawn, wanted, again) => {
    expect(line_buckets_outgrown(drawn, wanted)).toBe(again);
  });

  it('places spectrum i at depth i', () => {
    expect(
      build_waterfall_lines([
        { points: [[1, 2]] },
        {
          points: [
            [3, 4],
            [5, 6],
          ],
        },
      ]),
    ).toEqual([
      [[1, 1, 2]],
      [
        [3, 2, 4],
        [5, 2, 6],
      ],
    ]);
  });

  it('writes the tooltip in English with escaped file texts', () => {
    const s = {
      spectrumId: 'x',
      filePath: '',
      channelId: 'ch1',
      channelName: 'A&B',
      quantity: null,
      unit: 'mm/s',
      fileName: 'f.fft',
      fmax: null,
      df: null,
      points: [],
    };
    expect(waterfall_tooltip_html(s, 12.345, 0.5)).toBe(
      '<bdi class="file-text file-text--cut">f.fft</bdi> · <bdi class="file-text file-text--cut">A&amp;B</bdi><br/>Frequency: <b>12.35</b> Hz<br/>Amplitude: <b>0.5000</b> <bdi class="file-text file-text--cut">mm/s</bdi>',
    );
  });
});
