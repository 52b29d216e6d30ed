// The cursor tooltip of the measurement chart, as HTML: its lines taken from the chart model for
// the axis pointer's parameters, and their markup. Channel names and units come from files and
// are escaped and isolated from their neighbours before they go into the markup.

import type { Locale } from '../../locales/types';
import type { MeasurementChannel, SpectrumXAxisUnit } from '../../types/measurement';
import { escape_html, file_html } from '../../format/html';
import { fixed } from '../../format/number_format';
import type { ChartModel } from '../chart_model';
import { nearest_index } from '../../format/sorted_search';
import { relative_text } from './relative_cursor';

export interface TooltipLine {
  /** The series' colour marker as the charting library gives it (its own markup), or "". */
  marker: string;
  name: string;
  value: number | null;
  unit: string;
  /** The display amplitude type in a spectrum chart, else "". */
  amplitudeType: string;
}

export interface TooltipContent {
  label: string;
  x: number;
  xDecimals: number;
  xUnit: string;
  /** Whether the x unit is the file's own (not the page's Hz, RPM or X). */
  xUnitFromFile?: boolean;
  lines: TooltipLine[];
  /** Closing lines of the relative cursor (already HTML, built from numbers only). */
  relative: string;
}

export function tooltip_html(c: TooltipContent): string {
  const unit = c.xUnit ? ` ${c.xUnitFromFile ? file_html(c.xUnit) : escape_html(c.xUnit)}` : '';
  const parts = [`${escape_html(c.label)}: <b>${fixed(c.x, c.xDecimals)}${unit}</b>`];
  for (const line of c.lines) {
    const value = line.value == null ? '-' : fixed(line.value, 5);
    const lineUnit = line.unit ? ` ${file_html(line.unit)}` : '';
    const type = line.amplitudeType ? ` (${escape_html(line.amplitudeType)})` : '';
    parts.push(`${line.marker}${file_html(line.name)}: <b>${value}</b>${lineUnit}${type}`);
  }
  return parts.join('<br/>') + c.relative;
}

export interface TooltipContext {
  t: Locale;
  model: ChartModel;
  channels: MeasurementChannel[];
  unit: SpectrumXAxisUnit;
  displayAmplitudeType: string;
  ordersReferenceHz: number | null;
  relativeReference: number | null;
}

interface AxisParam {
  seriesIndex: number;
  seriesName: string;
  marker?: string;
  value?: unknown;
  axisValue?: unknown;
}

/** The colour marker of a series that the charting library left out of its tooltip. */
function colour_marker(colour: string): string {
  return `<span style="display:inline-block;margin-right:4px;border-radius:10px;width:10px;height:10px;background-color:${colour};"></span>`;
}

/**
 * The cursor tooltip for the axis-pointer parameters the charting library gives. Values come from
 * the channels' own points (nearest to the cursor's x), since the drawn series may be thinned;
 * `snappedX` is the x of the point a peak or nearest-point cursor snapped to.
 */
export function cursor_tooltip(
  c: TooltipContext,
  params: AxisParam[],
  snappedX: number | null = null,
  colours: string[] = [],
): string {
  const { model, channels } = c;
  const main = channels[0];
  const first = params[0];
  const firstValue = Array.isArray(first?.value) ? first.value[0] : first?.axisValue;
  const x = snappedX ?? (typeof firstValue === 'number' && Number.isFinite(firstValue) ? firstValue : 0);
  const unitText = model.spectrumChart
    ? c.unit === 'RPM'
      ? 'RPM'
      : c.unit === 'Orders'
        ? 'X'
        : 'Hz'
    : (main.xUnit ?? '');
  const label = model.spectrumChart
    ? c.unit === 'RPM'
      ? c.t.chart.rotationalSpeed
      : c.t.chart.frequency
    : model.timeLike
      ? c.t.chart.time
      : 'X';
  const type = model.spectrumChart ? c.displayAmplitudeType : '';
  const unitOf = (channel: MeasurementChannel | undefined) => channel?.yUnit || main.yUnit || '';
  // With linked cursors every visible channel; otherwise the visible channels of the plot areas in the tooltip.
  const grids = new Set(params.map((p) => model.gridOf[p.seriesIndex]));
  const shown = model.cursor.synchronized ? model.visible : model.visible.filter((i) => grids.has(model.gridOf[i]));
  const lines: TooltipLine[] = shown.map((i) => {
    const pts = model.points[i];
    const k = nearest_index(pts.x, x);
    const inTooltip = params.find((p) => p.seriesIndex === i);
    return {
      marker: inTooltip?.marker ?? (colours[i] ? colour_marker(colours[i]) : ''),
      name: channels[i].name,
      value: k >= 0 ? pts.y[k] : null,
      unit: unitOf(channels[i]),
      amplitudeType: type,
    };
  });
  const relative =
    c.relativeReference !== null && model.cursor.relativeActive
      ? relative_text(model.kind, x - c.relativeReference, c.unit, c.ordersReferenceHz, main.xUnit)
      : '';
  return tooltip_html({
    label,
    x,
    xDecimals: model.timeLike ? 6 : 3,
    xUnit: unitText,
    xUnitFromFile: !model.spectrumChart,
    lines,
    relative,
  });
}
