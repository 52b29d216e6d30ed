// Axis names and labels of the measurement chart.

import type { MeasurementChannel, SpectrumXAxisUnit } from '../types/measurement';
import type { Locale } from '../locales/types';
import { general_format } from '../format/number_format';
import type { TextPart } from '../format/file_text';

export interface XAxisContext {
  spectrumChart: boolean;
  timeLike: boolean;
  unit: SpectrumXAxisUnit;
  ordersReferenceHz: number | null;
  resolutionHz: number | null;
  main: MeasurementChannel;
}

export function valid_reference(hz: number | null | undefined): hz is number {
  return hz != null && Number.isFinite(hz) && hz > 0;
}

/** The x axis name, its unit from the file in a chart of other channels than spectra. */
export function x_axis_name(t: Locale, c: XAxisContext): TextPart[] {
  const res = c.resolutionHz;
  if (c.spectrumChart) {
    if (c.unit === 'RPM') {
      return [`${t.chart.rotationalSpeed} (RPM)` + (res !== null ? `, ΔRPM=${general_format(res * 60)} RPM` : '')];
    }
    if (c.unit === 'Orders' && valid_reference(c.ordersReferenceHz)) {
      return ['Orders (X)' + (res !== null ? `, ΔOrder=${general_format(res / c.ordersReferenceHz)}` : '')];
    }
    return [`${t.chart.frequency} (Hz)` + (res !== null ? `, Δf=${general_format(res)} Hz` : '')];
  }
  const label = c.timeLike ? t.chart.time : 'X';
  return c.main.xUnit ? [`${label} (`, { file: c.main.xUnit }, ')'] : [label];
}

/** The y axis name with the unit from the file; `spectrumChart` adds the display amplitude type to it. */
export function y_axis_name(
  t: Locale,
  yUnit: string | null | undefined,
  spectrumChart: boolean,
  displayType: string,
): TextPart[] {
  const unit = yUnit ?? '';
  if (spectrumChart)
    return unit
      ? [`${t.chart.amplitude} [`, { file: unit }, ` ${displayType}]`]
      : [`${t.chart.amplitude} [${displayType}]`];
  return unit ? [`${t.chart.amplitude} [`, { file: unit }, ']'] : [t.chart.amplitude];
}

export function x_axis_label(value: number, rpm: boolean): string {
  if (!Number.isFinite(value)) return '';
  if (rpm) return String(Math.round(value));
  return String(Math.round(value * 100) / 100);
}
