// The points of one metric of the statistics trend as they are drawn. Where the rows are more
// than two to a pixel column of the plot, each column gives the first lowest and the first
// highest value of its rows (the earlier first), so that a spike or a dip of a single block stays
// in sight; fewer rows are drawn every one. Each point is a row's own time and value; a missing
// value breaks the line (one break for a run of them). The rows themselves stay whole, for the
// tooltip and the exports.

export type TrendPoint = [number, number | null];

/**
 * `times` in ascending order, `values` the metric of each row (not finite where it has none),
 * drawn over 0 .. `duration` s on a plot `columns` px wide.
 */
export function trend_points(times: ArrayLike<number>, values: ArrayLike<number>, duration: number, columns: number): TrendPoint[] {
  const n = times.length;
  const out: TrendPoint[] = [];
  if (n <= 2 * columns || !(duration > 0) || !(columns >= 1)) {
    for (let r = 0; r < n; r++) {
      const v = values[r];
      out.push([times[r], Number.isFinite(v) ? v : null]);
    }
    return out;
  }
  // The run of finite values being gathered (within one column): its lowest and highest row.
  let lo = -1;
  let hi = -1;
  let loValue = 0;
  let hiValue = 0;
  let column = -1;
  const flush = () => {
    if (lo < 0) return;
    const [a, b] = lo <= hi ? [lo, hi] : [hi, lo];
    out.push([times[a], a === lo ? loValue : hiValue]);
    if (b !== a) out.push([times[b], b === lo ? loValue : hiValue]);
    lo = -1;
    hi = -1;
  };
  for (let r = 0; r < n; r++) {
    const c = Math.min(columns - 1, Math.max(0, Math.floor((times[r] / duration) * columns)));
    if (c !== column) {
      flush();
      column = c;
    }
    const v = values[r];
    if (!Number.isFinite(v)) {
      flush();
      if (out.length === 0 || out[out.length - 1][1] !== null) out.push([times[r], null]);
      continue;
    }
    if (lo < 0 || v < loValue) {
      lo = r;
      loValue = v;
    }
    if (hi < 0 || v > hiValue) {
      hi = r;
      hiValue = v;
    }
  }
  flush();
  return out;
}
