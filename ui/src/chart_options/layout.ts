// Plot-area geometry of the measurement chart (pixels): one plot area when overlaid, one per
// visible channel when stacked; hidden channels get an area outside the chart so that series and
// plot-area indices stay those of the available channels.

export const OVERLAY_GRID = { left: 85, right: 70, top: 45, bottom: 78 } as const;
export const STACKED = { left: 85, right: 70, top: 32, gap: 12, bottom: 74 } as const;
export const SLIDER = { bottom: 4, height: 28 } as const;

export interface StackedArea {
  top: number;
  height: number;
}

/** The areas of `count` visible plot areas in a chart box `boxHeight` px high. */
export function stacked_areas(boxHeight: number, count: number): StackedArea[] {
  const n = Math.max(1, count);
  const free = boxHeight - STACKED.top - STACKED.bottom - STACKED.gap * (n - 1);
  const height = Math.round(Math.max(0, free) / n);
  return Array.from({ length: n }, (_, i) => ({ top: STACKED.top + i * (height + STACKED.gap), height }));
}

/**
 * The least height of an overlaid plot area, where its axis still shows its 0 and one more label:
 * the chart keeps it while the frequency-analysis panel under it gives way. Stacked plot areas
 * share the height there is, down to none (their box keeps its margins and gaps), so that two
 * rows of stacked charts fit a window of 800 × 600 uncut.
 */
export const LEAST_PLOT_HEIGHT = 20;

/** The least height of a chart box: an overlaid one holds a plot area of LEAST_PLOT_HEIGHT, a
 * stacked one of `count` visible plot areas their margins and gaps. */
export function chart_box_min_height(stacked: boolean, count: number): number {
  if (!stacked) return OVERLAY_GRID.top + OVERLAY_GRID.bottom + LEAST_PLOT_HEIGHT;
  return STACKED.top + STACKED.bottom + STACKED.gap * (Math.max(1, count) - 1);
}
