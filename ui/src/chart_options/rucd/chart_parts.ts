// Pieces shared by the RUCD charts: titles, the square plane of the Nyquist and circle-fit
// charts, tooltip lines and marker styles.

import { RUCD_NAME_ROOM, canvas_text } from '../canvas_text';
import type { Locale } from '../../locales/types';
import type { ResolvedTheme, RucdMeasurement } from '../../types/measurement';
import { escape_html } from '../../format/html';
import { format_axis_value, format_rpm } from './rucd_format';

export type ChartOption = Record<string, unknown>;

/** What the Bode and Nyquist charts mark of the resonance analysis of a channel (its peak, steepest phase change and fit). */
export interface RucdMarks {
  channelId: string;
  peak: { rpm: number; frequencyHz: number; amplitude: number; sourceIndex: number };
  assessment: { phaseWindowSourceIndices: readonly number[]; maxPhaseSlopeRpm: number };
  fit?: { resonanceFrequencyHz: number; resonanceRpm: number; resonanceAmplitude: number };
}

/** What the Bode and Nyquist charts draw: a component of every channel, and the analysis markers. */
export interface RucdChartInput {
  measurement: RucdMeasurement;
  order: number;
  t: Locale;
  language: string;
  analysis: RucdMarks | null;
}

// Marker outlines in the chart background, so markers stand apart from the lines under them.
const MARKER_OUTLINE: Record<ResolvedTheme, string> = { light: '#ffffff', dark: '#252b32' };
export const CIRCLE_FIT_COLOR = '#fc8452';
export const PHASE_SLOPE_COLOR = '#9a60b4';
export const FIT_POINTS_COLOR = '#3ba272';

/** Filled point symbols: the library's hollow ones are filled white, also on a dark background. */
export const POINT_SYMBOL = 'circle';

// Beyond this many points a series is drawn as its line alone: the symbols would merge into the
// line anyway and cost most of the drawing time (about 5 times the time of the line).
export const LONG_SERIES_POINTS = 1000;

export function is_long_series(count: number): boolean {
  return count > LONG_SERIES_POINTS;
}

/** The symbols of a line series of `count` points; `sampled` lines also keep each pixel's extremes. */
export function point_symbols(count: number, size: number, sampled: boolean): Record<string, unknown> {
  if (!is_long_series(count)) return { showSymbol: true, symbol: POINT_SYMBOL, symbolSize: size };
  return sampled ? { showSymbol: false, sampling: 'minmax' } : { showSymbol: false };
}

export function marker_style(color: string, theme: ResolvedTheme): Record<string, unknown> {
  return { color, borderColor: MARKER_OUTLINE[theme], borderWidth: 1.5 };
}

/** The toolbox at the top right corner: its icons 10 px from the right and 4 px from the top. */
export function toolbox(feature: Record<string, unknown>): Record<string, unknown> {
  return { right: 10, top: 4, padding: 0, feature };
}

export function chart_title(text: string): Record<string, unknown> {
  return { text, left: 'center', top: 4, textStyle: { fontSize: 15 } };
}

/** The name of a plane axis: the label, then " [unit]" when there is a unit (the file's, isolated and cut to the room). */
export function plane_axis_name(label: string, unit: string, omitInstrumentUnits: boolean): string {
  if (!unit || (omitInstrumentUnits && unit === 'instrument units')) return label;
  return canvas_text([`${label} [`, { file: unit }, ']'], RUCD_NAME_ROOM);
}

/** The two axes of a complex plane that share one range. */
export function plane_axes(range: { min: number; max: number }, realName: string, imaginaryName: string): ChartOption {
  const axis = (name: string, nameGap: number) => ({
    type: 'value',
    min: range.min,
    max: range.max,
    name,
    nameLocation: 'middle',
    nameGap,
    axisLabel: { formatter: (v: number) => format_axis_value(v) },
  });
  return { xAxis: axis(realName, 38), yAxis: axis(imaginaryName, 50) };
}

export const PLANE_GRID = { left: 70, right: 70, top: 70, bottom: 50 };

/** Inside zoom on each axis of a plane: the wheel zooms, a drag moves. */
export const PLANE_ZOOM = [
  {
    type: 'inside',
    xAxisIndex: 0,
    filterMode: 'none',
    zoomOnMouseWheel: true,
    moveOnMouseMove: true,
    moveOnMouseWheel: false,
  },
  {
    type: 'inside',
    yAxisIndex: 0,
    filterMode: 'none',
    zoomOnMouseWheel: true,
    moveOnMouseMove: true,
    moveOnMouseWheel: false,
  },
];

export function speed_line(rpm: number, hz: number): string {
  return `RPM: <b>${format_rpm(rpm)}</b> | <b>${hz.toFixed(2)}</b> Hz`;
}

export function swatch(color: string): string {
  return `<span style="display:inline-block;margin-right:5px;border-radius:50%;width:9px;height:9px;background-color:${escape_html(color)}"></span>`;
}

/**
 * The side of a point's label on a plane chart of `range`: the side asked for, or the other one
 * where the point lies so near that edge that a label of about `share` of the plot's width would
 * be cut off there.
 */
export function label_side(
  x: number,
  range: { min: number; max: number },
  side: 'left' | 'right',
  share = 0.5,
): 'left' | 'right' {
  const at = (x - range.min) / (range.max - range.min || 1);
  if (side === 'right' && at > 1 - share) return 'left';
  if (side === 'left' && at < share) return 'right';
  return side;
}
