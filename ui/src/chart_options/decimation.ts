// Reductions for drawing: long time signals by min/max buckets (seconds, value), and waterfall
// slice spectra by amplitude min/max buckets.

export type TimePoint = [number, number];

// Each bucket gives its first smallest and first largest finite sample, the earlier first; a
// point at the time of the one emitted just before is not repeated. At most maxPoints points
// when maxPoints is even.
export function decimate_plot_min_max(
  samples: ArrayLike<number>,
  startFrame: number,
  fs: number,
  maxPoints = 3000,
): TimePoint[] {
  const n = samples.length;
  const out: TimePoint[] = [];
  if (n === 0) return out;
  const bucket = Math.max(1, Math.ceil(n / Math.max(2, Math.floor(maxPoints / 2))));
  let lastTime = NaN;
  const emit = (i: number) => {
    const time = (startFrame + i) / fs;
    if (time === lastTime) return;
    out.push([time, samples[i]]);
    lastTime = time;
  };
  for (let from = 0; from < n; from += bucket) {
    const to = Math.min(n, from + bucket);
    let lo = -1;
    let hi = -1;
    for (let i = from; i < to; i++) {
      const v = samples[i];
      if (!Number.isFinite(v)) continue;
      if (lo < 0 || v < samples[lo]) lo = i;
      if (hi < 0 || v > samples[hi]) hi = i;
    }
    if (lo < 0) continue;
    emit(Math.min(lo, hi));
    emit(Math.max(lo, hi));
  }
  return out;
}

// A slice of at most 2 × `buckets` points is kept whole; else buckets of ceil(n / buckets) points
// each give their first lowest and first highest point by amplitude (the last value), in frequency
// order: at most 2 points a bucket, every peak kept.
export function decimate_slice_min_max<P extends readonly number[]>(points: readonly P[], buckets = 900): P[] {
  if (points.length <= 2 * buckets) return points.slice();
  const bucket = Math.ceil(points.length / buckets);
  const out: P[] = [];
  const amplitude = (p: P) => p[p.length - 1];
  for (let from = 0; from < points.length; from += bucket) {
    const to = Math.min(points.length, from + bucket);
    let lo = from;
    let hi = from;
    for (let i = from + 1; i < to; i++) {
      if (amplitude(points[i]) < amplitude(points[lo])) lo = i;
      if (amplitude(points[i]) > amplitude(points[hi])) hi = i;
    }
    out.push(points[Math.min(lo, hi)]);
    if (hi !== lo) out.push(points[Math.max(lo, hi)]);
  }
  return out;
}
