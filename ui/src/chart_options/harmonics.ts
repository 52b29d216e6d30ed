// Harmonic markers of the running speed (1X) on a spectrum chart.

import type { RotationStatus, SpectrumXAxisUnit } from '../types/measurement';
import { fixed } from '../format/number_format';
import { valid_reference } from './axes';

export interface HarmonicMarker {
  n: number;
  /** Position on the chart's x axis. */
  x: number;
  name: string;
  label: string;
  tooltip: string;
  solid: boolean;
  width: number;
  opacity: number;
}

export interface HarmonicInput {
  enabled: boolean;
  unit: SpectrumXAxisUnit;
  rotationFrequencyHz: number | null;
  ordersReferenceHz: number | null;
  harmonicCount: number;
  status: RotationStatus;
  statusText: string;
  /** The largest x of the main channel in Hz. */
  fmaxHz: number;
}

export function harmonic_markers(h: HarmonicInput): HarmonicMarker[] {
  const orders = h.unit === 'Orders' && valid_reference(h.ordersReferenceHz);
  const base = orders ? h.ordersReferenceHz : h.rotationFrequencyHz;
  if (!h.enabled || base == null || !Number.isFinite(base) || !(base * 60 > 10) || !(h.harmonicCount > 0)) return [];
  const fmax = Math.max(0, h.fmaxHz);
  const oneX =
    h.unit === 'RPM'
      ? `${fixed(base * 60, 1)} rpm`
      : orders
        ? `1X = ${fixed(base * 60, 1)} rpm (${fixed(base, 3)} Hz)`
        : `${fixed(base, 3)} Hz`;
  const markers: HarmonicMarker[] = [];
  for (let n = 1; n <= h.harmonicCount; n++) {
    const f = base * n;
    if (f > fmax + 1e-9) break;
    const x = h.unit === 'RPM' ? f * 60 : orders ? n : f;
    const value =
      h.unit === 'RPM' ? `${fixed(f * 60, 0)} rpm` : orders ? `${n}X (${fixed(f, 2)} Hz)` : `${fixed(f, 2)} Hz`;
    markers.push({
      n,
      x,
      name: `${n}X`,
      label: n === 1 ? `1X\n${value}` : `${n}X`,
      tooltip: `${n}X: ${value}<br/>1X: ${oneX} (${h.statusText.toLowerCase()})`,
      solid: h.status === 'measured',
      width: n === 1 ? 1.6 : 1,
      opacity: n === 1 ? 0.95 : 0.72,
    });
  }
  return markers;
}

/** The stretch of the x axis in view and the plot area it is drawn on (px). */
export interface MarkerView {
  xMin: number;
  xMax: number;
  left: number;
  width: number;
  height: number;
}

/** Where a marker's label is drawn: beside the line on its left or right, or not at all. */
export interface MarkerLabelPlace {
  show: boolean;
  right: boolean;
  text: string;
}

// A label runs down the line from its top, its lines across it: 12 px a line, 5 px from the end,
// and 2 px from what stands beside it.
const LABEL_LINE = 12;
const LABEL_END = 5;
const LABEL_ROOM = 2;

/**
 * The labels of the markers (in ascending x) inside the plot and clear of one another: each on the
 * left of its line where that keeps it inside the plot and clear of the label before it, else on
 * the right; a label longer than the plot is high keeps its first line; one that fits nowhere is
 * left out (its line and tooltip stay). `measure` gives a line's length in px.
 */
export function marker_label_places(
  markers: readonly HarmonicMarker[],
  view: MarkerView,
  measure: (text: string) => number,
): MarkerLabelPlace[] {
  const span = view.xMax - view.xMin;
  const right = view.left + view.width;
  let free = view.left;
  return markers.map((m) => {
    const hidden = { show: false, right: false, text: m.label };
    if (!(span > 0) || !(view.width > 0)) return hidden;
    const px = view.left + ((m.x - view.xMin) / span) * view.width;
    if (px < view.left || px > right) return hidden;
    const fits = (text: string) =>
      LABEL_END + text.split('\n').reduce((most, line) => Math.max(most, measure(line)), 0) <= view.height;
    const text = fits(m.label) ? m.label : m.label.split('\n')[0];
    if (!fits(text)) return hidden;
    const across = text.split('\n').length * LABEL_LINE;
    if (px - across - LABEL_ROOM >= Math.max(view.left, free)) {
      free = px + LABEL_ROOM;
      return { show: true, right: false, text };
    }
    if (px >= free && px + across + LABEL_ROOM <= right) {
      free = px + across + 2 * LABEL_ROOM;
      return { show: true, right: true, text };
    }
    return hidden;
  });
}
