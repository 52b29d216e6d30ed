// The circle-fit chart: the analysis channel's samples in the measured quantity's complex plane,
// the samples of the fit window, the fitted circle, its centre and the resonance point (the plane
// made by the resonance analysis, analysis/resonance/planes.ts).

import type { Locale } from '../../locales/types';
import type { ResolvedTheme, RucdChannel, RucdMeasurement } from '../../types/measurement';
import { escape_html, file_html } from '../../format/html';
import { fixed } from '../../format/number_format';
import { unit_suffix } from './rucd_data';
import { equal_axis_range } from './rucd_format';
import {
  CIRCLE_FIT_COLOR,
  FIT_POINTS_COLOR,
  PLANE_GRID,
  PLANE_ZOOM,
  chart_title,
  marker_style,
  point_symbols,
  toolbox,
  plane_axes,
  plane_axis_name,
  speed_line,
  type ChartOption,
  label_side,
} from './chart_parts';

/** A sample in the measured quantity's plane: [real, imaginary, rpm, Hz]. */
export type CirclePlanePoint = [number, number, number, number];

/** What the chart draws in the measured quantity's plane (the fit brought back into it at the resonance frequency). */
export interface CircleFitPlane {
  /** Every sample of the analysis channel, and those of the fit window. */
  measured: CirclePlanePoint[];
  selected: CirclePlanePoint[];
  circle: [number, number][];
  resonance: [number, number];
  centre: [number, number];
  frequencyHz: number;
}

export interface CircleFitInput {
  measurement: RucdMeasurement;
  order: number;
  channel: RucdChannel;
  channelColor: string;
  plane: CircleFitPlane;
  t: Locale;
  language: string;
  theme: ResolvedTheme;
}

export function circle_fit_tooltip(input: CircleFitInput, seriesName: string, point: readonly number[]): string {
  const { t, measurement: m } = input;
  const suffix = m.unit && unit_suffix(m.unit) ? ` ${file_html(m.unit)}` : '';
  const lines = [`<b>${file_html(seriesName)}</b>`];
  if (point.length >= 4 && Number.isFinite(point[2]) && Number.isFinite(point[3]))
    lines.push(speed_line(point[2], point[3]));
  lines.push(`${escape_html(t.rucd.real)}: <b>${fixed(point[0], 3)}${suffix}</b>`);
  lines.push(`${escape_html(t.rucd.imaginary)}: <b>${fixed(point[1], 3)}${suffix}</b>`);
  return lines.join('<br/>');
}

export function circle_fit_option(input: CircleFitInput): ChartOption {
  const { t, plane, channel, order, measurement: m, theme, channelColor } = input;
  const { measured, selected, circle, resonance: r, centre: c, frequencyHz: fr } = plane;
  const range = equal_axis_range([...measured.map((p) => [p[0], p[1]] as const), ...circle, r]);
  const names = t.rucd;
  return {
    animation: false,
    title: chart_title(`${names.circleFit} – ${channel.name} / ${order}X`),
    legend: { top: 28, data: [names.fitData, names.fitPoints, names.fittedCircle, names.resonance] },
    // The four legend entries take two lines on a narrow chart: the plot starts below both.
    grid: { ...PLANE_GRID, top: PLANE_GRID.top + 14 },
    ...plane_axes(range, plane_axis_name(names.real, m.unit, true), plane_axis_name(names.imaginary, m.unit, true)),
    dataZoom: PLANE_ZOOM,
    toolbox: toolbox({ restore: { title: t.chart.restore } }),
    tooltip: {
      trigger: 'item',
      confine: true,
      formatter: (p: { seriesName: string; value: number[] }) => circle_fit_tooltip(input, p.seriesName, p.value),
    },
    series: [
      {
        id: 'circle-fit-all-data',
        name: names.fitData,
        type: 'line',
        data: measured,
        ...point_symbols(measured.length, 5, false),
        color: channelColor,
        lineStyle: { width: 1, opacity: 0.45 },
        itemStyle: { opacity: 0.65 },
      },
      {
        id: 'circle-fit-selected-points',
        name: names.fitPoints,
        type: 'scatter',
        data: selected,
        symbol: 'diamond',
        symbolSize: 10,
        itemStyle: marker_style(FIT_POINTS_COLOR, theme),
        z: 4,
      },
      {
        id: 'circle-fit-circle',
        name: names.fittedCircle,
        type: 'line',
        data: circle,
        symbol: 'none',
        silent: true,
        color: CIRCLE_FIT_COLOR,
        lineStyle: { type: 'dashed', width: 2 },
        z: 3,
      },
      {
        id: 'circle-fit-resonance',
        name: names.resonance,
        type: 'scatter',
        data: [[r[0], r[1], 60 * fr, fr]],
        symbol: 'circle',
        symbolSize: 13,
        itemStyle: marker_style(CIRCLE_FIT_COLOR, theme),
        z: 5,
        label: {
          show: true,
          position: label_side(r[0], range, 'right', 0.25),
          formatter: `${fr.toFixed(2)} Hz`,
          color: 'inherit',
          fontWeight: 'bold',
        },
      },
      {
        id: 'circle-fit-center',
        name: names.circleCenter,
        type: 'scatter',
        data: [[c[0], c[1]]],
        symbol: 'diamond',
        symbolSize: 7,
        silent: true,
        color: CIRCLE_FIT_COLOR,
        label: { show: false },
        z: 4,
      },
    ],
  };
}
