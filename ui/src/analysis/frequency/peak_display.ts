// How analysis results are shown, in the panel's table, on the chart and in the report: names of
// methods, confidences and peak classes; order, relation and deviation texts; amplitudes in the
// display amplitude type; class counts and the class filter; and the chart markers of the
// identified peaks with their tooltips.

import { escape_html, parts_html } from '../../format/html';
import type { TextPart } from '../../format/file_text';
import { fixed_trimmed } from '../../format/number_format';
import { amplitude_factor, type Series } from '../../chart_options/points';
import type { IdentifiedPeakMarker } from '../../chart_options/chart_model';
import type { PeakClassVisibility, SignificantPeak } from '../../types/frequency_analysis';
import { texts_for } from '../../settings/language_texts';
import { PANEL_TEXTS } from './panel_texts';

export type { IdentifiedPeakMarker };

export interface MethodNames {
  methodMeasured: string;
  methodHarmonicFit: string;
  methodInterpolation: string;
  methodEntered: string;
  methodUnavailable: string;
}
export interface ConfidenceNames {
  confidenceReference: string;
  confidenceHigh: string;
  confidenceMedium: string;
  confidenceLow: string;
  confidenceUnavailable: string;
}
export interface ClassNames {
  harmonic: string;
  subSynchronous: string;
  fractional: string;
  nonSynchronous: string;
  unclassified: string;
}

export function method_name(method: string, n: MethodNames): string {
  switch (method) {
    case 'measured':
      return n.methodMeasured;
    case 'harmonic_fit':
      return n.methodHarmonicFit;
    case 'peak_interpolation':
      return n.methodInterpolation;
    case 'entered':
      return n.methodEntered;
    default:
      return n.methodUnavailable;
  }
}

export function confidence_name(confidence: string, n: ConfidenceNames): string {
  switch (confidence) {
    case 'reference':
      return n.confidenceReference;
    case 'high':
      return n.confidenceHigh;
    case 'medium':
      return n.confidenceMedium;
    case 'low':
      return n.confidenceLow;
    default:
      return n.confidenceUnavailable;
  }
}

export function class_name(classification: string, n: ClassNames): string {
  switch (classification) {
    case 'harmonic':
      return n.harmonic;
    case 'sub_synchronous':
      return n.subSynchronous;
    case 'fractional':
      return n.fractional;
    case 'non_synchronous':
      return n.nonSynchronous;
    default:
      return n.unclassified;
  }
}

/** An amplitude or prominence stored in `source` shown in `display` (Peak ↔ RMS by √2). */
export function display_amplitude(value: number, source: string | null | undefined, display: string): number {
  return value * amplitude_factor(source, display);
}

/** " unit type", or " type" without a unit; the unit is the file's. */
export function unit_text(unit: string | null | undefined, displayType: string): TextPart[] {
  return unit ? [' ', { file: unit }, ` ${displayType}`] : [` ${displayType}`];
}

export function order_text(order: number | null, missing = '—'): string {
  return order === null || !Number.isFinite(order) ? missing : `${fixed_trimmed(order, 3)}X`;
}

export function relation_text(relation: string | null, missing = '—'): string {
  return relation ?? missing;
}

export function deviation_text(deviation: number | null, missing = '—'): string {
  if (deviation === null || !Number.isFinite(deviation)) return missing;
  return `${deviation >= 0 ? '+' : ''}${fixed_trimmed(deviation, 3)}%`;
}

export interface PeakClassCounts {
  harmonic: number;
  nonSynchronous: number;
  subSynchronous: number;
  others: number;
}

export function peak_class_counts(peaks: readonly SignificantPeak[]): PeakClassCounts {
  const counts = { harmonic: 0, nonSynchronous: 0, subSynchronous: 0, others: 0 };
  for (const p of peaks) {
    if (p.classification === 'harmonic') counts.harmonic++;
    else if (p.classification === 'non_synchronous') counts.nonSynchronous++;
    else if (p.classification === 'sub_synchronous') counts.subSynchronous++;
    else if (p.classification === 'fractional' || p.classification === 'unclassified') counts.others++;
  }
  return counts;
}

/** The peaks whose class is switched on; a class the filter does not know is never shown. */
export function visible_peaks<P extends Pick<SignificantPeak, 'classification'>>(
  peaks: readonly P[],
  v: PeakClassVisibility,
): P[] {
  return peaks.filter((p) => {
    switch (p.classification) {
      case 'harmonic':
        return v.harmonic;
      case 'non_synchronous':
        return v.nonSynchronous;
      case 'sub_synchronous':
        return v.subSynchronous;
      case 'fractional':
      case 'unclassified':
        return v.others;
      default:
        return false;
    }
  });
}

export interface IdentifiedPeakMarkerInput {
  peaks: readonly SignificantPeak[];
  /** The displayed points of the channel, index for index with its spectral lines. */
  chartSeriesData: Series;
  sourceAmplitudeType: string | null | undefined;
  displayAmplitudeType: string;
  unit: string | null | undefined;
  language: string;
}

export function build_identified_peak_markers(m: IdentifiedPeakMarkerInput): IdentifiedPeakMarker[] {
  const t = texts_for(m.language, PANEL_TEXTS);
  const unit = unit_text(m.unit, m.displayAmplitudeType);
  const markers: IdentifiedPeakMarker[] = [];
  for (const peak of m.peaks) {
    const i = peak.index;
    if (!Number.isInteger(i) || i < 0 || i >= m.chartSeriesData.x.length) continue;
    const x = m.chartSeriesData.x[i];
    const y = m.chartSeriesData.y[i];
    if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
    const prominence = display_amplitude(peak.prominence, m.sourceAmplitudeType, m.displayAmplitudeType);
    const order = order_text(peak.order);
    const relation = relation_text(peak.relation);
    const lines: [string, TextPart[]][] = [
      [t.frequency, [`${fixed_trimmed(peak.frequencyHz, 3)} Hz`]],
      [t.order, [order]],
      [t.amplitude, [fixed_trimmed(y, 5), ...unit]],
      [t.prominence, [fixed_trimmed(prominence, 5), ...unit]],
      [t.class, [class_name(peak.classification, t)]],
      [t.relation, [relation]],
      [t.deviation, [deviation_text(peak.deviationPercent)]],
    ];
    markers.push({
      id: peak.id,
      name: relation !== '—' ? relation : order,
      coord: [x, y],
      value: y,
      tooltipText: lines.map(([label, value]) => `${escape_html(label)}: <b>${parts_html(value)}</b>`).join('<br/>'),
    });
  }
  return markers;
}
