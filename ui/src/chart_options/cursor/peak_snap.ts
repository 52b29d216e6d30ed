// Peak snapping: within a window of x values (the pointer ±8 px converted to each channel's axis),
// the highest local maximum of the candidate series, else their highest point. The window's ends
// are found by binary search over the ascending x, so the cost follows the window, not the series.

import { lower_bound, upper_bound } from '../../format/sorted_search';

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

const finite = Number.isFinite as (v: number) => boolean;

export function pick_peak_in_pixel_window(windows: readonly PeakWindow[]): PeakHit | null {
  let highest: PeakHit | null = null;
  let highestMax: PeakHit | null = null;
  for (const w of windows) {
    const pts = w.points;
    const end = upper_bound(pts.x, w.high);
    for (let i = lower_bound(pts.x, w.low); i < end; i++) {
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
