// Peak snapping: within a window of x values (the pointer ±8 px converted to each channel's axis),
// the highest local maximum of the candidate series, else their highest point. The window's ends
// are found by binary search over the ascending x, so the cost follows the window, not the series.

/** Points as columns of ascending x; a missing value is NaN. */
export interface XYColumns {
  x: ArrayLike<number>;
  y: ArrayLike<number>;
}

export interface PeakWindow {
  points: XYColumns;
  seriesIndex: number;
  gridIndex: number;
  low: number;
  high: number;
}

export interface PeakHit {
  seriesIndex: number;
  gridIndex: number;
  dataIndex: number;
  x: number;
  y: number;
}

function x_of(p: Pick<XYColumns, 'x'>, i: number): number {
  const x = p.x[i];
  return Number.isNaN(x) ? Infinity : x;
}

/** First index whose x is not below `value` (points without x count as infinitely far right). */
export function lower_bound(points: Pick<XYColumns, 'x'>, value: number): number {
  let lo = 0;
  let hi = points.x.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (x_of(points, mid) < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** First index whose x is above `value`. */
export function upper_bound(points: XYColumns, value: number): number {
  let lo = 0;
  let hi = points.x.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (x_of(points, mid) <= value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

const finite = Number.isFinite as (v: number) => boolean;

export function pick_peak_in_pixel_window(windows: readonly PeakWindow[]): PeakHit | null {
  let highest: PeakHit | null = null;
  let highestMax: PeakHit | null = null;
  for (const w of windows) {
    const pts = w.points;
    const end = upper_bound(pts, w.high);
    for (let i = lower_bound(pts, w.low); i < end; i++) {
      const x = pts.x[i];
      const y = pts.y[i];
      if (!finite(x) || !finite(y)) continue;
      const hit = { seriesIndex: w.seriesIndex, gridIndex: w.gridIndex, dataIndex: i, x, y };
      if (!highest || y > highest.y) highest = hit;
      if (i === 0 || i === pts.x.length - 1) continue;
      const before = pts.y[i - 1];
      const after = pts.y[i + 1];
      if (!finite(before) || !finite(after)) continue;
      if (y >= before && y >= after && (y > before || y > after) && (!highestMax || y > highestMax.y)) {
        highestMax = hit;
      }
    }
  }
  return highestMax ?? highest;
}

/** Index of the point nearest to `value` in x, the earlier one on a tie; -1 for no points. */
export function nearest_point_index(points: Pick<XYColumns, 'x'>, value: number): number {
  const n = points.x.length;
  if (n === 0) return -1;
  const i = lower_bound(points, value);
  if (i === 0) return 0;
  if (i >= n) return n - 1;
  const after = x_of(points, i) - value;
  const before = value - x_of(points, i - 1);
  return before <= after ? i - 1 : i;
}
