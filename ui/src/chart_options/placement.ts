// Where the page puts a box that floats over everything else (a tooltip, a context menu, a
// submenu): beside its anchor, turned to the other side where it would leave its bounds (the
// window, or a chart's box), and then kept inside them, MARGIN px from their edges.

export const MARGIN = 4;

export interface Bounds {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Place {
  left: number;
  top: number;
}

export const window_bounds = (): Bounds => ({ left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight });

// A start in [low, high − size], the low end winning when the box is larger than the room.
const clamp = (start: number, size: number, low: number, high: number) =>
  Math.max(low + MARGIN, Math.min(start, high - MARGIN - size));

/**
 * A box of `width` × `height` at `offset` right of and below the point (x, y); on an axis with an
 * offset, turned to the left of or above the point where it would pass the far edge.
 */
export function place_box(
  x: number,
  y: number,
  width: number,
  height: number,
  bounds: Bounds,
  offset = { x: 0, y: 0 },
): Place {
  let left = x + offset.x;
  if (offset.x > 0 && left + width > bounds.right - MARGIN) left = x - offset.x - width;
  let top = y + offset.y;
  if (offset.y > 0 && top + height > bounds.bottom - MARGIN) top = y - offset.y - height;
  return { left: clamp(left, width, bounds.left, bounds.right), top: clamp(top, height, bounds.top, bounds.bottom) };
}

/** A submenu beside its item: to the right of it, or to the left where the right has no room. */
export function place_submenu(item: Bounds, width: number, height: number, bounds: Bounds): Place {
  let left = item.right;
  if (left + width > bounds.right - MARGIN) left = item.left - width;
  return {
    left: clamp(left, width, bounds.left, bounds.right),
    top: clamp(item.top - MARGIN, height, bounds.top, bounds.bottom),
  };
}

const intersect = (a: Bounds, b: Bounds): Bounds => ({
  left: Math.max(a.left, b.left),
  top: Math.max(a.top, b.top),
  right: Math.min(a.right, b.right),
  bottom: Math.min(a.bottom, b.bottom),
});

/**
 * The charting library's tooltip position for a chart in `dom` (coordinates relative to the chart):
 * beside the pointer, inside the chart's box where it fits there, else inside the window.
 */
export function chart_tooltip_position(dom: () => HTMLElement | null) {
  return (
    point: number[],
    _params: unknown,
    _el: unknown,
    _rect: unknown,
    size: { contentSize: number[] },
  ): number[] => {
    const box = dom()?.getBoundingClientRect();
    if (!box) return point;
    const [width, height] = size.contentSize;
    const win = window_bounds();
    const inBox = intersect(win, box);
    const fits = inBox.right - inBox.left >= width + 2 * MARGIN && inBox.bottom - inBox.top >= height + 2 * MARGIN;
    const at = place_box(box.left + point[0], box.top + point[1], width, height, fits ? inBox : win, { x: 14, y: 14 });
    return [at.left - box.left, at.top - box.top];
  };
}
