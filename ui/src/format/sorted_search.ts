// Binary searches of an ascending list of numbers (a series' x, a table's start frames); a NaN
// counts as infinitely far right, so a point without x never comes before one with it.

function at(xs: ArrayLike<number>, i: number): number {
  const x = xs[i];
  return Number.isNaN(x) ? Infinity : x;
}

/** First index whose value is not below `value`. */
export function lower_bound(xs: ArrayLike<number>, value: number): number {
  let lo = 0;
  let hi = xs.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (at(xs, mid) < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** First index whose value is above `value`. */
export function upper_bound(xs: ArrayLike<number>, value: number): number {
  let lo = 0;
  let hi = xs.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (at(xs, mid) <= value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** Index of the value nearest to `value`, the earlier one on a tie; -1 for an empty list. */
export function nearest_index(xs: ArrayLike<number>, value: number): number {
  const n = xs.length;
  if (n === 0) return -1;
  const i = lower_bound(xs, value);
  if (i === 0) return 0;
  if (i >= n) return n - 1;
  return value - at(xs, i - 1) <= at(xs, i) - value ? i - 1 : i;
}
