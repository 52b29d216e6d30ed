// The Nyquist chart of a RUCD component: every channel's response as real over imaginary part
// (its plane made by the resonance analysis, analysis/resonance/planes.ts), both axes on one
// scale, with the resonance markers of the analysis channel.

import { legend_name } from '../canvas_text';
import type { ResolvedTheme } from '../../types/measurement';
import { escape_html, file_html } from '../../format/html';
import { fixed } from '../../format/number_format';
import { nearest_rpm_index, rucd_channel_color, unit_suffix } from './rucd_data';
import { equal_axis_range } from './rucd_format';
import {
  CIRCLE_FIT_COLOR,
  PHASE_SLOPE_COLOR,
  PLANE_GRID,
  PLANE_ZOOM,
  POINT_SYMBOL,
  chart_title,
  is_long_series,
  marker_style,
  point_symbols,
  toolbox,
  plane_axes,
  plane_axis_name,
  speed_line,
  type ChartOption,
  type RucdChartInput,
  label_side,
} from './chart_parts';

/** A plotted point: [x, y, rpm, amplitude, signed phase, row]. */
export type NyquistPoint = [number, number, number, number, number, number];

/** What the chart draws in the complex plane: each channel's points in speed order, and the fit's resonance. */
export interface NyquistPlane {
  points: NyquistPoint[][];
  /** The resonance as a point (of row −1), and whether the steepest phase change falls on it. */
  resonance: { point: NyquistPoint; withPhaseSlope: boolean } | null;
}

export interface NyquistInput extends RucdChartInput {
  theme: ResolvedTheme;
  plane: NyquistPlane;
}

export function nyquist_tooltip(input: NyquistInput, seriesName: string, point: readonly number[]): string {
  const { t, measurement: m } = input;
  const [x, y, rpm, amplitude, phase] = point;
  const suffix = m.unit && unit_suffix(m.unit) ? ` ${file_html(m.unit)}` : '';
  return [
    `<b>${file_html(seriesName)}</b>`,
    speed_line(rpm, rpm / 60),
    `${escape_html(t.rucd.real)}: <b>${fixed(x, 3)}${suffix}</b>`,
    `${escape_html(t.rucd.imaginary)}: <b>${fixed(y, 3)}${suffix}</b>`,
    `${escape_html(t.chart.amplitude)}: <b>${fixed(amplitude, 3)}${suffix} ${file_html(m.amplitudeType)}</b>`,
    `${escape_html(t.rucd.phase)}: <b>${fixed(phase, 1)}°</b>`,
  ].join('<br/>');
}

function markers(input: NyquistInput, points: NyquistPoint[]): ChartOption[] {
  const { analysis, measurement: m, order, theme } = input;
  const resonance = input.plane.resonance;
  if (!analysis || !resonance) return [];
  const channel = m.channels.find((c) => c.id === analysis.channelId);
  if (!channel) return [];
  const suffix = `${channel.id}-${order}`;
  const r = resonance.point;
  const marker = (
    id: string,
    name: string,
    symbol: string,
    size: number,
    point: NyquistPoint,
    position: string,
    color: string,
  ) => ({
    id,
    name,
    type: 'scatter',
    symbol,
    symbolSize: size,
    data: [point],
    z: 5,
    itemStyle: marker_style(color, theme),
    label: { show: true, position, formatter: name, color: 'inherit', fontWeight: 'bold', ...LABEL_BOX[theme] },
  });
  if (resonance.withPhaseSlope) {
    return [
      marker(
        `nyquist-circlefit-phase-slope-${suffix}`,
        'Circle Fit≡dφ/df',
        'diamond',
        13,
        r,
        'right',
        CIRCLE_FIT_COLOR,
      ),
    ];
  }
  const list = [marker(`nyquist-circlefit-marker-${suffix}`, 'Circle Fit', 'circle', 12, r, 'right', CIRCLE_FIT_COLOR)];
  const row = nearest_rpm_index(m.rpm, analysis.assessment.maxPhaseSlopeRpm);
  const p = points.find((q) => q[5] === row);
  if (p)
    list.push(marker(`nyquist-phase-slope-marker-${suffix}`, 'dφ/df', 'diamond', 11, p, 'left', PHASE_SLOPE_COLOR));
  return list;
}

// A marker label's box: the chart's own background under the text, so lines behind it stay apart.
const LABEL_BOX: Record<ResolvedTheme, Record<string, unknown>> = {
  light: { backgroundColor: 'rgba(255,255,255,0.85)', padding: [1, 3], borderRadius: 3 },
  dark: { backgroundColor: 'rgba(24,28,34,0.85)', padding: [1, 3], borderRadius: 3 },
};

export function nyquist_option(input: NyquistInput): ChartOption {
  const { measurement: m, order, t, analysis } = input;
  const all: (readonly [number, number])[] = [];
  const series: ChartOption[] = [];
  m.channels.forEach((channel, i) => {
    const points = input.plane.points[i];
    const color = rucd_channel_color(i);
    const isAnalysis = analysis?.channelId === channel.id;
    for (const p of points) all.push([p[0], p[1]]);
    const long = is_long_series(points.length);
    const isPeak = (p: NyquistPoint) => isAnalysis && p[5] === analysis.peak.sourceIndex;
    series.push({
      id: `nyquist-${channel.id}-${order}`,
      name: channel.name,
      type: 'line',
      data: long ? points : points.map((p) => (isPeak(p) ? { value: p, symbolSize: 11 } : p)),
      ...point_symbols(points.length, 6, false),
      ...(long ? { silent: true } : {}),
      color,
      lineStyle: { width: 1.6, color },
    });
    if (long) {
      // The points of a long line, drawn by the library's fast way for many points, carry the
      // tooltip above the line; the peak's point is drawn on its own.
      series.push({
        id: `nyquist-points-${channel.id}-${order}`,
        name: channel.name,
        type: 'scatter',
        large: true,
        symbolSize: 3,
        data: points,
        color,
        z: 3,
      });
      const peakPoint = points.find(isPeak);
      if (peakPoint) {
        series.push({
          id: `nyquist-peak-${channel.id}-${order}`,
          name: channel.name,
          type: 'scatter',
          symbol: POINT_SYMBOL,
          symbolSize: 11,
          data: [peakPoint],
          color,
          z: 4,
        });
      }
    }
    if (isAnalysis) {
      const extra = markers(input, points);
      for (const s of extra) {
        for (const p of s.data as NyquistPoint[]) all.push([p[0], p[1]]);
        series.push(s);
      }
    }
  });
  const range = equal_axis_range(all);
  // A marker's label that would run past the plot's edge goes to the point's other side.
  for (const s of series) {
    const label = s.label as { position?: 'left' | 'right' } | undefined;
    const point = (s.data as NyquistPoint[] | undefined)?.[0];
    if (label?.position && point && s.type === 'scatter') label.position = label_side(point[0], range, label.position);
    // The combined marker's long label stands above the point, running towards the plot's
    // middle, so that it neither passes the plot's edge nor lies on the rings near the origin.
    if (label && point && typeof s.id === 'string' && s.id.startsWith('nyquist-circlefit-phase-slope-')) {
      const side = label.position;
      Object.assign(label, { position: 'top', distance: 9, align: side === 'left' ? 'right' : 'left' });
    }
  }
  return {
    animation: false,
    title: chart_title(`${t.rucd.nyquist} – ${order}X`),
    legend: { top: 28, data: m.channels.map((c) => c.name), formatter: legend_name },
    grid: PLANE_GRID,
    ...plane_axes(range, plane_axis_name(t.rucd.real, m.unit, false), plane_axis_name(t.rucd.imaginary, m.unit, false)),
    dataZoom: PLANE_ZOOM,
    toolbox: toolbox({
      dataZoom: { xAxisIndex: 0, yAxisIndex: 0, title: { zoom: t.chart.zoom, back: t.chart.zoomBack } },
      restore: { title: t.chart.restore },
    }),
    tooltip: {
      trigger: 'item',
      confine: true,
      formatter: (p: { seriesName: string; value: number[] }) => nyquist_tooltip(input, p.seriesName, p.value),
    },
    series,
  };
}
