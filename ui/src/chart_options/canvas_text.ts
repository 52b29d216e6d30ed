// Texts that charts draw on their canvas, composed of the page's own texts and texts from files:
// the file texts isolated from their neighbours and, where the room is bounded, cut with an
// ellipsis to the width the page's own texts leave them, so that the whole text fits and its own
// parts stay whole. The full texts stay in the charts' tooltips and the page around them.

import { format } from 'echarts/core';
import { ELLIPSIS, closed_file_text, composed_text, is_file_part, isolate, type TextPart } from '../format/file_text';

/** The charts' texts unless their style says otherwise: the charting library's own default. */
export const CHART_FONT = '12px sans-serif';

const measure = (text: string, font: string): number => (text ? format.getTextRect(text, font).width : 0);

/** The text cut to at most `width` px with an ellipsis after its isolated part. */
function cut_file_text(text: string, width: number, font: string): string {
  if (measure(text, font) <= width) return isolate(text);
  const room = Math.max(0, width - measure(ELLIPSIS, font));
  const kept = room > 0 ? format.truncateText(text, room, font, '').replace(/[\ud800-\udbff]$/, '') : '';
  return isolate(kept) + ELLIPSIS;
}

/**
 * The parts as one canvas text; with a finite `width`, the file texts share what the page's own
 * texts leave of it (one narrower than an equal share keeps its width, the others share the rest).
 */
export function canvas_text(parts: readonly TextPart[], width = Infinity, font = CHART_FONT): string {
  if (!Number.isFinite(width)) return composed_text(parts);
  const own = parts.filter((p): p is string => !is_file_part(p)).join('');
  const files = parts.filter(is_file_part).map((p) => closed_file_text(p.file));
  const widths = files.map((f) => measure(f, font));
  let room = Math.max(0, width - measure(own, font));
  // Equal shares, the narrow texts giving back what they do not need.
  const order = widths.map((_, i) => i).sort((a, b) => widths[a] - widths[b]);
  const share: number[] = [];
  order.forEach((i, k) => {
    const equal = room / (order.length - k);
    share[i] = Math.min(widths[i], equal);
    room -= share[i];
  });
  let next = 0;
  return parts
    .map((p) => {
      if (!is_file_part(p)) return p;
      const i = next++;
      return widths[i] <= share[i] ? isolate(files[i]) : cut_file_text(files[i], share[i], font);
    })
    .join('');
}

/** The room of an axis name of a unit from a file in the RUCD charts. */
export const RUCD_NAME_ROOM = 240;
/** The room of one name in a chart's legend. */
const LEGEND_NAME_ROOM = 200;

/** A legend's name from a file, isolated and cut to one entry's room (the library's legend formatter). */
export const legend_name = (name: string): string => canvas_text([{ file: name }], LEGEND_NAME_ROOM);
