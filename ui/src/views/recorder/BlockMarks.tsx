// The current block over a chart of the recording's time (every x axis from 0 to `duration` s):
// in each plot area a band from the block's start to its end second, under the chart's transparent
// canvas, and a line at both ends, over it. The page draws them, not the chart, so that a step
// moves these few elements alone: the chart's option, and so its drawing, stay as they are.

import type { CSSProperties, ReactNode } from 'react';
import { BLOCK_BAND_FILL, BLOCK_MARK_COLOUR } from '../../chart_options/recorder/time_charts';

/** A plot area's vertical extent in the chart's box, in px: its top, and its height or its distance from the bottom. */
export interface PlotArea {
  top: number;
  height?: number;
  bottom?: number;
}

export interface BlockMarksSpec {
  areas: readonly PlotArea[];
  /** The plot areas' distance from the box's left and right sides, px. */
  left: number;
  right: number;
  duration: number;
  start: number;
  end: number;
  lineWidth: number;
  dashed: boolean;
}

// A dash of four line widths and a gap of two, as the chart draws a dashed line.
const dashes = (colour: string, w: number) =>
  `repeating-linear-gradient(to bottom, ${colour} 0 ${4 * w}px, transparent ${4 * w}px ${6 * w}px)`;

/** The marks under and over the chart's canvas (RecorderChart's `under` and `over`). */
export function block_marks(spec: BlockMarksSpec): { under: ReactNode; over: ReactNode } {
  const { left, right, lineWidth: w } = spec;
  const at = (t: number) => (spec.duration > 0 ? Math.min(1, Math.max(0, t / spec.duration)) : 0);
  const from = at(spec.start);
  const to = at(spec.end);
  const plotWidth = `(100% - ${left + right}px)`;
  const x = (f: number) => `calc(${left}px + ${plotWidth} * ${f})`;
  const vertical = (a: PlotArea): CSSProperties =>
    a.height !== undefined ? { top: a.top, height: a.height } : { top: a.top, bottom: a.bottom ?? 0 };
  const line = (a: PlotArea, f: number): CSSProperties => ({
    ...vertical(a),
    left: x(f),
    width: w,
    marginLeft: -w / 2,
    background: spec.dashed ? dashes(BLOCK_MARK_COLOUR, w) : BLOCK_MARK_COLOUR,
  });
  return {
    under: spec.areas.map((a, k) => (
      <div
        key={k}
        className="recorder-block-mark"
        style={{
          ...vertical(a),
          left: x(from),
          width: `calc(${plotWidth} * ${to - from})`,
          background: BLOCK_BAND_FILL,
        }}
      />
    )),
    over: spec.areas.flatMap((a, k) => [
      <div key={`${k}s`} className="recorder-block-mark" style={line(a, from)} />,
      <div key={`${k}e`} className="recorder-block-mark" style={line(a, to)} />,
    ]),
  };
}
