import { describe, expect, it } from 'vitest';
import { harmonic_markers, marker_label_places, type MarkerView } from './harmonics';

// Markers of 1X = `hz` Hz up to 500 Hz; a line of a label is 6 px a character long.
const markers = (hz: number, count = 10) =>
  harmonic_markers({
    enabled: true,
    unit: 'Hz',
    rotationFrequencyHz: hz,
    ordersReferenceHz: null,
    harmonicCount: count,
    status: 'entered',
    statusText: 'Entered',
    fmaxHz: 500,
  });
const measure = (text: string) => 6 * text.length;
const view = (over: Partial<MarkerView> = {}): MarkerView => ({
  xMin: 0,
  xMax: 500,
  left: 85,
  width: 500,
  height: 200,
  ...over,
});
const summary = (hz: number, v: MarkerView, count?: number) =>
  marker_label_places(markers(hz, count), v, measure).map((p) =>
    p.show ? `${p.right ? 'R' : 'L'}:${p.text.replace('\n', '|')}` : '-',
  );

describe('harmonic marker labels', () => {
  it.each([
    // 50 px apart: every label on the left of its line.
    ['apart', 50, view(), ['L:1X|50.00 Hz', 'L:2X', 'L:3X', 'L:4X', 'L:5X', 'L:6X', 'L:7X', 'L:8X', 'L:9X', 'L:10X']],
    // 1X 5 px from the plot's left edge: its label on the right; the others 5 px apart crowd out.
    ['crowded at the left edge', 5, view(), ['R:1X|5.00 Hz', '-', '-', '-', '-', '-', 'R:7X', '-', '-', '-']],
    // A plot lower than the value text: the first line alone; lower than that: none.
    [
      'in a low plot',
      50,
      view({ height: 20 }),
      ['L:1X', 'L:2X', 'L:3X', 'L:4X', 'L:5X', 'L:6X', 'L:7X', 'L:8X', 'L:9X', '-'],
    ],
    ['in a plot without room', 50, view({ height: 15 }), Array(10).fill('-')],
    // Zoomed to 100–300 Hz: only the lines in view have labels.
    ['zoomed', 50, view({ xMin: 100, xMax: 300 }), ['-', 'R:2X', 'L:3X', 'L:4X', 'L:5X', 'L:6X', '-', '-', '-', '-']],
  ])('%s', (_, hz, v, expected) => {
    expect(summary(hz, v)).toEqual(expected);
  });
});
