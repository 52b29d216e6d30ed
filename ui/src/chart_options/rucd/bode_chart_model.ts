// The Bode chart of a RUCD component: amplitude and phase of every channel over the speed, with
// the resonance markers of the analysis channel.

import { legend_name } from '../canvas_text';
import type { ResolvedTheme } from '../../types/measurement';
import { escape_html, file_html } from '../../format/html';
import { fixed } from '../../format/number_format';
import { AMPLITUDE_AXIS_UNIT, least_span_axis } from '../least_span';
import {
  indices_by_rpm,
  nearest_rpm_index,
  rucd_channel_color,
  rucd_order_data,
  type PhaseDisplayMode,
} from './rucd_data';
import { format_rpm, rucd_amplitude_axis_name, wrap_phase_full, wrap_phase_signed } from './rucd_format';
import {
  CIRCLE_FIT_COLOR,
  PHASE_SLOPE_COLOR,
  chart_title,
  point_symbols,
  marker_style,
  toolbox,
  speed_line,
  swatch,
  type ChartOption,
  type RucdChartInput,
} from './chart_parts';

export interface BodeInput extends RucdChartInput {
  phaseMode: PhaseDisplayMode;
  theme: ResolvedTheme;
}

const GRID_SIDES = { left: 82, right: 32 };

export function displayed_phase(phase: number | null, mode: PhaseDisplayMode): number {
  if (phase === null) return NaN;
  return mode === 'full' ? wrap_phase_full(phase) : wrap_phase_signed(phase);
}

const value = (v: number | null) => (v === null ? NaN : v);

/** The tooltip at the pointer's speed: the nearest row's speed, amplitudes and phases. */
export function bode_tooltip(input: BodeInput, speed: number): string {
  const { measurement: m, t, order, phaseMode } = input;
  const row = nearest_rpm_index(m.rpm, speed);
  if (row < 0) return '';
  const rpm = value(m.rpm[row]);
  const lines = [speed_line(rpm, rpm / 60)];
  const data = m.channels.map((c) => rucd_order_data(c, order));
  const line = (i: number, text: string) =>
    `${swatch(rucd_channel_color(i))}${file_html(m.channels[i].name)}&nbsp;&nbsp;<b>${text}</b>`;
  data.forEach((d, i) => lines.push(line(i, fixed(value(d.amplitude[row]), 3))));
  lines.push(`<b>${escape_html(t.rucd.phase)}</b>`);
  data.forEach((d, i) => lines.push(line(i, fixed(displayed_phase(d.phase[row], phaseMode), 3))));
  return lines.join('<br/>');
}

function markers(input: BodeInput, color: string): ChartOption[] {
  const { analysis, measurement: m, t, order, phaseMode, theme } = input;
  if (!analysis) return [];
  const channel = m.channels.find((c) => c.id === analysis.channelId);
  if (!channel) return [];
  const data = rucd_order_data(channel, order);
  const { peak, assessment, fit } = analysis;
  const marker = (
    id: string,
    name: string,
    grid: number,
    symbol: string,
    size: number,
    point: number[],
    label: ChartOption,
    fill: string,
  ) => ({
    id,
    name,
    type: 'scatter',
    xAxisIndex: grid,
    yAxisIndex: grid,
    symbol,
    symbolSize: size,
    data: [point],
    itemStyle: marker_style(fill, theme),
    label: { show: true, color: 'inherit', fontWeight: 'bold', ...label },
    silent: true,
    z: 5,
    tooltip: { show: false },
  });
  const resonanceLine = (label: boolean) =>
    fit && {
      silent: true,
      symbol: ['none', 'none'],
      lineStyle: { type: 'dashed', width: 1.2, color: CIRCLE_FIT_COLOR },
      label: label
        ? { show: true, formatter: `${fit.resonanceFrequencyHz.toFixed(2)} Hz`, color: CIRCLE_FIT_COLOR }
        : { show: false },
      data: [{ xAxis: fit.resonanceRpm }],
    };
  const list: ChartOption[] = [
    marker(
      'bode-marker-peak',
      t.rucd.measuredPeak,
      0,
      'diamond',
      13,
      [peak.rpm ?? 60 * peak.frequencyHz, peak.amplitude],
      { position: 'top', formatter: t.rucd.peak },
      color,
    ),
  ];
  if (fit) {
    list.push({
      ...marker(
        'bode-marker-circle-fit',
        t.rucd.circleFit,
        0,
        'circle',
        11,
        [fit.resonanceRpm, fit.resonanceAmplitude],
        { position: 'right', formatter: t.rucd.circleFit },
        CIRCLE_FIT_COLOR,
      ),
      markLine: resonanceLine(true),
    });
  }
  // The phase-window sample nearest to the steepest phase change.
  const rows = assessment.phaseWindowSourceIndices;
  const k = nearest_rpm_index(
    rows.map((r) => m.rpm[r]),
    assessment.maxPhaseSlopeRpm,
  );
  if (k >= 0) {
    const row = rows[k];
    list.push({
      ...marker(
        'bode-marker-phase-slope',
        t.rucd.maxPhaseSlope,
        1,
        'diamond',
        11,
        [value(m.rpm[row]), displayed_phase(data.phase[row], phaseMode)],
        { position: 'right', formatter: 'dφ/df' },
        PHASE_SLOPE_COLOR,
      ),
      ...(fit ? { markLine: resonanceLine(false) } : {}),
    });
  }
  return list;
}

export function bode_option(input: BodeInput): ChartOption {
  const { measurement: m, order, t, phaseMode } = input;
  const rows = indices_by_rpm(m.rpm);
  const series: ChartOption[] = [];
  m.channels.forEach((channel, i) => {
    const data = rucd_order_data(channel, order);
    const color = rucd_channel_color(i);
    const line = (plot: 'amplitude' | 'phase', grid: number, points: number[][]) => ({
      id: `bode-${plot}-${channel.id}-${order}`,
      name: channel.name,
      type: 'line',
      xAxisIndex: grid,
      yAxisIndex: grid,
      data: points,
      ...point_symbols(points.length, 5, true),
      color,
      lineStyle: { width: 1.6, color },
      emphasis: { focus: 'series' },
    });
    series.push(
      line(
        'amplitude',
        0,
        rows.map((r) => [value(m.rpm[r]), value(data.amplitude[r])]),
      ),
    );
    series.push(
      line(
        'phase',
        1,
        rows.map((r) => [value(m.rpm[r]), displayed_phase(data.phase[r], phaseMode)]),
      ),
    );
  });
  const analysisIndex = input.analysis ? m.channels.findIndex((c) => c.id === input.analysis?.channelId) : -1;
  if (analysisIndex >= 0) for (const s of markers(input, rucd_channel_color(analysisIndex))) series.push(s);

  const rpmLabel = { formatter: (v: number) => format_rpm(v) };
  const full = phaseMode === 'full';
  return {
    animation: false,
    title: chart_title(`${t.rucd.bode} – ${order}X`),
    legend: { top: 27, data: m.channels.map((c) => c.name), formatter: legend_name },
    grid: [
      { ...GRID_SIDES, top: 62, height: '31%' },
      { ...GRID_SIDES, top: '54%', height: '27%' },
    ],
    xAxis: [
      {
        type: 'value',
        gridIndex: 0,
        scale: true,
        ...least_span_axis(1),
        axisLabel: { show: false },
        axisTick: { show: false },
        axisPointer: { label: { formatter: (p: { value: number }) => format_rpm(p.value) } },
      },
      {
        type: 'value',
        gridIndex: 1,
        scale: true,
        ...least_span_axis(1),
        name: `${t.chart.rotationalSpeed} (RPM)`,
        nameLocation: 'middle',
        nameGap: 34,
        axisLabel: rpmLabel,
        axisPointer: { label: { formatter: (p: { value: number }) => format_rpm(p.value) } },
      },
    ],
    yAxis: [
      {
        // headroom above the highest point for the peak marker's label
        type: 'value',
        gridIndex: 0,
        scale: true,
        ...least_span_axis(AMPLITUDE_AXIS_UNIT),
        boundaryGap: [0, '8%'],
        name: rucd_amplitude_axis_name(t.chart.amplitude, m.unit, m.amplitudeType),
        nameLocation: 'middle',
        nameGap: 58,
        axisPointer: { label: { formatter: (p: { value: number }) => p.value.toFixed(3) } },
      },
      {
        type: 'value',
        gridIndex: 1,
        min: full ? 0 : -180,
        max: full ? 360 : 180,
        interval: 90,
        name: `${t.rucd.phase} [°]`,
        nameLocation: 'middle',
        nameGap: 50,
        triggerEvent: true,
        axisPointer: { label: { formatter: (p: { value: number }) => p.value.toFixed(0) } },
      },
    ],
    dataZoom: [
      { type: 'inside', xAxisIndex: [0, 1], filterMode: 'none' },
      {
        type: 'slider',
        xAxisIndex: [0, 1],
        filterMode: 'none',
        ...GRID_SIDES,
        bottom: 9,
        height: 28,
        labelFormatter: (v: number) => format_rpm(v),
      },
    ],
    toolbox: toolbox({ restore: { title: t.chart.restore } }),
    axisPointer: { link: [{ xAxisIndex: 'all' }] },
    tooltip: {
      trigger: 'axis',
      confine: true,
      axisPointer: { type: 'cross' },
      formatter: (params: { axisValue?: number }[] | { axisValue?: number }) => {
        const first = Array.isArray(params) ? params[0] : params;
        const speed = Number(first?.axisValue);
        return Number.isFinite(speed) ? bode_tooltip(input, speed) : '';
      },
    },
    series,
  };
}
