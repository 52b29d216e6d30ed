// The option of the recorder's spectrum chart: the current block's spectrum, or in the ASA mode an
// averaged spectrum of the whole recording (the linear average, the peak hold, or both with a zoom
// of their own), with the picked group's frequencies marked. The series' name and the overlay's
// labels are the view's.

import type { Locale } from '../../locales/types';
import type { ResolvedTheme } from '../../types/measurement';
import { axis_number_label, fixed_trimmed } from '../../format/number_format';
import { escape_html } from '../../format/html';
import { AXIS_LABEL_COLOUR, FAINT_SPLIT_LINE, KEEP_MARGINS } from '../recorder_style';

/** A point of a spectrum: [frequency, amplitude]. */
type SpectrumLine = [number, number];

const six = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v.toPrecision(6) : '—');

interface TipParam {
  marker?: string;
  seriesIndex?: number;
  value?: unknown;
  axisValue?: number;
}
const tip_value = (p: TipParam | undefined) => (Array.isArray(p?.value) ? p.value[1] : undefined);

/** The spectrum's line (the linear average in the combined view), the peak hold beside it there, and its unit. */
export interface SpectrumLines {
  points: SpectrumLine[];
  peakHold?: SpectrumLine[];
  unit: string;
}

export function spectrum_option(args: {
  displayed: SpectrumLines;
  seriesName: string;
  xMax: number;
  markers: number[];
  combined: boolean;
  labels: Locale['recorderAsaOverlay'];
  theme: ResolvedTheme;
  /** The zoom window kept for the combined view. */
  zoom: { start?: number; end?: number; startValue?: number; endValue?: number } | null;
}): Record<string, unknown> {
  const { displayed: d, labels } = args;
  const unit = escape_html(d.unit);
  const markLine = args.markers.length
    ? {
        silent: true,
        symbol: 'none',
        label: { show: false },
        lineStyle: { color: '#db8f25', width: 1, type: 'dashed' },
        data: args.markers.map((f) => ({ xAxis: f })),
      }
    : undefined;
  const line = (name: string, data: SpectrumLine[], colour: string, withMarkers: boolean) => ({
    type: 'line',
    name,
    data,
    showSymbol: false,
    lineStyle: { color: colour, width: 1 },
    itemStyle: { color: colour },
    emphasis: { disabled: true },
    ...(withMarkers && markLine ? { markLine } : {}),
  });
  const dark = args.theme === 'dark';
  const series = args.combined
    ? [
        line(labels.peak, d.peakHold ?? [], dark ? '#7896ae' : '#a8c3d6', false),
        line(labels.linear, d.points, dark ? '#55baff' : '#1768aa', true),
      ]
    : [line(args.seriesName, d.points, '#328dc7', true)];
  const formatter = (params: TipParam | TipParam[]) => {
    const list = Array.isArray(params) ? params : [params];
    const f = list[0]?.axisValue;
    const hz = typeof f === 'number' ? f.toFixed(3) : '—';
    if (!args.combined) return `${hz} Hz<br/>${list[0]?.marker ?? ''}${six(tip_value(list[0]))} ${unit}`;
    const of = (i: number) => six(tip_value(list.find((p) => p.seriesIndex === i)));
    return [
      `${escape_html(labels.frequency)}: ${hz} Hz`,
      `${escape_html(labels.linear)}: ${of(1)} ${unit}`,
      `${escape_html(labels.peak)}: ${of(0)} ${unit}`,
    ].join('<br/>');
  };
  const option: Record<string, unknown> = {
    animation: false,
    backgroundColor: 'transparent',
    grid: { top: 24, right: 44, bottom: 54, left: 78, ...KEEP_MARGINS },
    tooltip: { trigger: 'axis', triggerOn: 'none', axisPointer: { type: 'line', snap: true }, formatter },
    xAxis: {
      type: 'value',
      name: 'Hz',
      min: 0,
      max: args.xMax,
      axisLabel: { color: AXIS_LABEL_COLOUR, formatter: (v: number) => fixed_trimmed(v, 3) },
      nameTextStyle: { color: AXIS_LABEL_COLOUR },
      splitLine: { show: true, ...FAINT_SPLIT_LINE },
      axisPointer: { snap: true },
    },
    yAxis: {
      type: 'value',
      name: d.unit,
      min: 0,
      // Labels too close to show apart are left out (a label's line as high as its glyphs).
      axisLabel: { color: AXIS_LABEL_COLOUR, formatter: axis_number_label, hideOverlap: true, lineHeight: 14 },
      nameTextStyle: { color: AXIS_LABEL_COLOUR },
      splitLine: { show: true, ...FAINT_SPLIT_LINE },
    },
    series,
  };
  if (args.combined) {
    option.toolbox = {
      right: 44,
      feature: {
        dataZoom: { yAxisIndex: 'none', filterMode: 'none', title: { zoom: labels.zoom, back: labels.zoomBack } },
        restore: { title: labels.restore },
      },
    };
    option.dataZoom = [
      {
        type: 'inside',
        xAxisIndex: 0,
        filterMode: 'none',
        zoomOnMouseWheel: true,
        moveOnMouseMove: true,
        ...(args.zoom ?? {}),
      },
    ];
  }
  return option;
}
