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

/** The least height of a plot area that stays readable (the recorder's time charts have this much at their default size); boxes are never made smaller than that needs. */
export const MIN_PLOT_HEIGHT = 110;

/** The least height of a chart box whose `count` visible plot areas (one when overlaid) each get MIN_PLOT_HEIGHT. */
export function chart_box_min_height(stacked: boolean, count: number): number {
  if (!stacked) return OVERLAY_GRID.top + OVERLAY_GRID.bottom + MIN_PLOT_HEIGHT;
  const n = Math.max(1, count);
  return STACKED.top + STACKED.bottom + STACKED.gap * (n - 1) + MIN_PLOT_HEIGHT * n;
}
