// The least span of a value axis that scales to its data: a constant (or a constant with
// floating-point noise) reads as a flat line instead of a zig-zag across the whole plot.
// The span is at least ±0.5 % of the centre value or ±`unit`, whichever is larger; a range that
// is already wider is kept as it is.

export const LEAST_SPAN_SHARE = 0.005;
/** The unit of amplitude axes (signals, waveforms, magnitudes), whose values below 1 are common. */
export const AMPLITUDE_AXIS_UNIT = 0.01;

export interface ValueRange {
  min: number;
  max: number;
}

/** The half span an axis around `centre` shows at least. */
export const least_half_span = (centre: number, unit = 1): number =>
  Math.max(LEAST_SPAN_SHARE * Math.abs(centre), unit);

// Rounded outward to the decade below the half span, so the axis ends read as plain numbers; at
// least two such steps each side, so the axis' own ticks fall on numbers of that decade too.
function outward(centre: number, half: number): ValueRange {
  const step = 10 ** Math.floor(Math.log10(half));
  const h = Math.max(half, 2 * step);
  const clean = (v: number) => Number(v.toPrecision(12));
  return {
    min: clean(Math.floor(clean((centre - h) / step)) * step),
    max: clean(Math.ceil(clean((centre + h) / step)) * step),
  };
}

/** The range widened about its centre to the least span; unchanged when wide enough or not finite. */
export function least_span(range: ValueRange, unit = 1): ValueRange {
  const { min, max } = range;
  if (!Number.isFinite(min) || !Number.isFinite(max)) return range;
  const centre = (min + max) / 2;
  const half = least_half_span(centre, unit);
  if (max - min >= 2 * half) return range;
  return outward(centre, half);
}

/**
 * The `min` and `max` of an ECharts value axis that scales to its data: the least span when the
 * data span less, else null, which leaves the axis its own rounded extent.
 */
export function least_span_axis(unit = 1): {
  min: (e: ValueRange) => number | null;
  max: (e: ValueRange) => number | null;
} {
  const widened = (e: ValueRange) => {
    const r = least_span(e, unit);
    return r === e ? null : r;
  };
  return { min: (e) => widened(e)?.min ?? null, max: (e) => widened(e)?.max ?? null };
}
