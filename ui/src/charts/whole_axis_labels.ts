// The cursor's readings on the axes (the axis pointer's labels, each on a box of its own) stand
// over the axes' own labels there, and a box beside a label would leave only a part of it to be
// seen ("12." of "12.34"). An axis label that such a box covers is left out while the box is
// there, so that a label shows whole or not at all. The check runs after each drawing of the
// chart, and a change is drawn at once, before the frame is shown.

import type { ECharts } from './echarts_setup';

interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
  applyTransform: (m: unknown) => void;
}

interface El {
  type?: string;
  ignore?: boolean;
  invisible?: boolean;
  parent?: El | null;
  style?: { text?: unknown; backgroundColor?: unknown };
  __ecComponentInfo?: { mainType?: string } | null;
  __zr?: unknown;
  getBoundingRect: () => { clone: () => Rect };
  getComputedTransform?: () => unknown;
  markRedraw?: () => void;
}

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Whether two boxes share more than a touch. */
const boxes_meet = (a: Box, b: Box): boolean =>
  a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

function box_of(el: El): Box {
  const r = el.getBoundingRect().clone();
  const m = el.getComputedTransform?.();
  if (m) r.applyTransform(m);
  return { left: r.x, top: r.y, right: r.x + r.width, bottom: r.y + r.height };
}

const shown = (el: El) => {
  for (let p: El | null | undefined = el; p; p = p.parent) if (p.ignore || p.invisible) return false;
  return true;
};

// The component an element is drawn for ("xAxis", …), or none for what the chart adds on its own
// (the axis pointers).
function component_of(el: El): string | null {
  for (let p: El | null | undefined = el; p; p = p.parent)
    if (p.__ecComponentInfo) return p.__ecComponentInfo.mainType ?? null;
  return null;
}

// The texts drawn: each a text element whose parts (a span of text a line, a box behind them) the
// chart draws; the whole text's box holds its background box too.
function drawn_texts(list: El[]): El[] {
  const texts = new Set<El>();
  for (const el of list) {
    const host = el.parent;
    if (el.type === 'tspan' && host?.type === 'text' && typeof el.style?.text === 'string' && el.style.text.trim())
      texts.add(host);
  }
  return [...texts];
}

/** Keeps every axis label of `chart` whole: one that a reading's box would cover is left out. */
export function keep_axis_labels_whole(chart: ECharts): void {
  const zr = chart.getZr() as unknown as { storage: { getDisplayList: (update: boolean) => El[] } } & {
    refreshImmediately: (noAnimationUpdate?: boolean) => void;
  };
  // The labels left out here (the library leaves out others of its own).
  const left = new Set<El>();
  chart.on('rendered', () => {
    if (chart.isDisposed()) return;
    const covers: Box[] = [];
    const labels: { item: El; box: Box }[] = [];
    for (const el of drawn_texts(zr.storage.getDisplayList(false))) {
      if (!shown(el)) continue;
      const component = component_of(el);
      if (component === null && el.style?.backgroundColor) covers.push(box_of(el));
      else if (component === 'xAxis' || component === 'yAxis') labels.push({ item: el, box: box_of(el) });
    }
    let changed = false;
    for (const el of left) {
      // A label drawn anew by its axis is another element; this one is gone.
      if (!el.__zr) {
        left.delete(el);
        continue;
      }
      if (covers.some((c) => boxes_meet(box_of(el), c))) continue;
      el.ignore = false;
      left.delete(el);
      el.markRedraw?.();
      changed = true;
    }
    for (const { item: el, box } of labels) {
      if (!covers.some((c) => boxes_meet(box, c))) continue;
      el.ignore = true;
      el.markRedraw?.();
      left.add(el);
      changed = true;
    }
    if (changed) zr.refreshImmediately(true);
  });
}
