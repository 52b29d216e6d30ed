// What the page shell hands to the frequency-analysis panel and the spectrum charts: the
// identified peaks kept by the class filter, and the export of the live chart of a channel.

import { chart_export_of } from '../export/chart_image';
import type { ChartExport } from '../export/chart_export';
import { texts_for } from '../settings/language_texts';
import { PANEL_TEXTS } from '../analysis/frequency/panel_texts';

export interface PeakClassVisibility {
  harmonic: boolean;
  nonSynchronous: boolean;
  subSynchronous: boolean;
  others: boolean;
}

export interface ClassifiedPeak {
  classification: string;
}

/** The significant peaks whose class is shown; peaks of an unknown class are never shown. */
export function identified_peaks<P extends ClassifiedPeak>(
  peaks: readonly P[] | undefined,
  visibility: PeakClassVisibility,
): P[] {
  if (!peaks) return [];
  return peaks.filter((p) => {
    switch (p.classification) {
      case 'harmonic':
        return visibility.harmonic;
      case 'non_synchronous':
        return visibility.nonSynchronous;
      case 'sub_synchronous':
        return visibility.subSynchronous;
      case 'fractional':
      case 'unclassified':
        return visibility.others;
      default:
        return false;
    }
  });
}

/** The export of the live chart of a channel, for the frequency-analysis report's image. */
export function spectrum_chart_export(
  charts: ReadonlyMap<string, Parameters<typeof chart_export_of>[0]>,
  channelId: string,
  language: string,
): ChartExport {
  const request = chart_export_of(charts.get(channelId));
  if (!request) {
    throw new Error(texts_for(language, PANEL_TEXTS).chartNotActive);
  }
  return request;
}
