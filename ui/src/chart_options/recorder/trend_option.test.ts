import { describe, expect, it } from 'vitest';
import { trend_points, trend_tooltip, type TrendMetric, type TrendPoint } from './trend_option';

// n rows one second apart (times 0.5, 1.5, …), the values given by `at`.
function rows(n: number, at: (r: number) => number): { times: Float64Array; values: Float64Array } {
  const times = Float64Array.from({ length: n }, (_, r) => r + 0.5);
  return { times, values: Float64Array.from({ length: n }, (_, r) => at(r)) };
}

const columnOf = (t: number, duration: number, columns: number) =>
  Math.min(columns - 1, Math.floor((t / duration) * columns));

describe('trend points: each pixel column its extremes', () => {
  it.each([
    ['every row when there are at most two a column', 20, 10],
    ['every row when the plot has no width', 20, 0],
  ])('%s', (_, n, columns) => {
    const { times, values } = rows(n, (r) => (r === 3 ? NaN : r * r));
    expect(trend_points(times, values, n, columns)).toEqual(
      Array.from({ length: n }, (_, r) => [r + 0.5, r === 3 ? null : r * r]),
    );
  });

  // 1,000 rows over 50 columns (20 a column) of a slow wave with one spike up and one dip down.
  const n = 1000;
  const columns = 50;
  const wave = (r: number) => (r === 537 ? 40 : r === 212 ? -30 : Math.sin(r / 90));
  const { times, values } = rows(n, wave);
  const points = trend_points(times, values, n, columns);

  it("keeps a single row's spike and dip, with their own times and values", () => {
    expect(points).toContainEqual([537.5, 40]);
    expect(points).toContainEqual([212.5, -30]);
  });

  it('gives at most two points a column, each a row as it is, in time order', () => {
    const perColumn = new Map<number, number>();
    for (const [t, v] of points) {
      perColumn.set(columnOf(t, n, columns), (perColumn.get(columnOf(t, n, columns)) ?? 0) + 1);
      expect(v).toBe(wave(t - 0.5));
    }
    expect([...perColumn.values()].reduce((a, b) => Math.max(a, b))).toBe(2);
    expect(perColumn.size).toBe(columns);
    expect(points.map((p) => p[0])).toEqual([...points.map((p) => p[0])].sort((a, b) => a - b));
  });

  it("keeps each column's lowest and highest value", () => {
    for (let c = 0; c < columns; c++) {
      const inColumn = Array.from(values.subarray(c * 20, c * 20 + 20));
      const drawn = points.filter(([t]) => columnOf(t, n, columns) === c).map((p) => p[1] as number);
      const extent = (v: number[]) => [v.reduce((a, b) => Math.min(a, b)), v.reduce((a, b) => Math.max(a, b))];
      expect(extent(drawn)).toEqual(extent(inColumn));
    }
  });

  it.each([
    [
      'a missing row breaks the line once, between the rows around it',
      [105],
      [
        [100.5, 104.5],
        [106.5, 139.5],
      ],
    ],
    [
      'a run of missing rows across columns breaks it once',
      [115, 116, 117, 118, 119, 120, 121, 122],
      [
        [100.5, 114.5],
        [123.5, 139.5],
      ],
    ],
  ])('%s', (_, missing, around) => {
    const at = (r: number) => (missing.includes(r) ? NaN : r);
    const { times: t, values: v } = rows(n, at);
    const drawn: TrendPoint[] = trend_points(t, v, n, columns).filter(([time]) => time >= 100 && time < 140);
    const breaks = drawn.flatMap((p, i) => (p[1] === null ? [i] : []));
    expect(breaks).toHaveLength(1);
    expect(drawn[breaks[0]][0]).toBe(missing[0] + 0.5);
    // The finite points on either side of the break: each column's extremes of the rows there.
    expect([drawn[0][0], drawn[breaks[0] - 1][0]]).toEqual(around[0]);
    expect([drawn[breaks[0] + 1][0], drawn.at(-1)![0]]).toEqual(around[1]);
  });

  it('gives a column of missing rows one break and nothing else', () => {
    const { times: t, values: v } = rows(n, (r) => (r >= 200 && r < 220 ? NaN : 1));
    const drawn = trend_points(t, v, n, columns).filter(([time]) => columnOf(time, n, columns) === 10);
    expect(drawn).toEqual([[200.5, null]]);
  });
});

describe('trend tooltip: the row nearest the time, as the rows hold it', () => {
  // Rows every 0.16 s; the RPM missing in the second, the RMS with more digits than shown.
  const times = Float64Array.of(0.08, 0.24, 0.4);
  const metrics: TrendMetric[] = [
    { name: 'RPM', unit: '', colour: '#d18b24', values: Float64Array.of(1499.6, NaN, 1510) },
    { name: 'RMS', unit: 'm/s²', colour: '#328dc7', values: Float64Array.of(0.5, 0.70711, 40) },
  ];
  const dot = (colour: string) => `<span style="color:${colour}">●</span>`;
  it.each([
    [0.3, `0.300 s<br/>${dot('#d18b24')} RPM: —<br/>${dot('#328dc7')} RMS: 0.707 m/s²`],
    [0.33, `0.330 s<br/>${dot('#d18b24')} RPM: 1510<br/>${dot('#328dc7')} RMS: 40.000 m/s²`],
    [-1, `-1.000 s<br/>${dot('#d18b24')} RPM: 1500<br/>${dot('#328dc7')} RMS: 0.500 m/s²`],
    [undefined, `— s<br/>${dot('#d18b24')} RPM: —<br/>${dot('#328dc7')} RMS: —`],
  ])('at %s s', (t, text) => {
    expect(trend_tooltip(times, metrics, t)).toBe(text);
  });
});
