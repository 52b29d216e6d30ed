// The rows of a long table that are built while it scrolls: those in sight and some more.

export interface RowWindow {
  first: number;
  last: number;
}

// The rows to build for a scrolled part [top, top + height) of a table of `count` rows, each
// `rowHeight` high: those in sight and `overscan` more on either side. The window `current` is
// kept (the same object) while it still holds the rows in sight with half the overscan to spare
// on each side that has rows beyond it, so that scrolling builds rows again only every so often.
export function row_window(
  current: RowWindow | null,
  top: number,
  height: number,
  count: number,
  rowHeight: number,
  overscan: number,
): RowWindow {
  const from = Math.min(count, Math.max(0, Math.floor(top / rowHeight)));
  const to = Math.min(count, Math.max(from, Math.ceil((top + height) / rowHeight)));
  const spare = Math.ceil(overscan / 2);
  if (
    current &&
    current.last <= count &&
    current.first <= Math.max(0, from - spare) &&
    current.last >= Math.min(count, to + spare)
  ) {
    return current;
  }
  return { first: Math.max(0, from - overscan), last: Math.min(count, to + overscan) };
}
