// What the page shell hands to the frequency-analysis panel and the spectrum charts: the
// identified peaks kept by the class filter, and the image of the live chart of a channel.

import { chart_image_data_url, type ImageChart } from '../charts/chart_image';
import { by_language } from '../settings/languages';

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
export function identified_peaks<P extends ClassifiedPeak>(peaks: readonly P[] | undefined, visibility: PeakClassVisibility): P[] {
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

/** The live chart of a channel as a PNG data URL on white, for the frequency-analysis report. */
export function spectrum_image_data_url(
  charts: ReadonlyMap<string, ImageChart>,
  channelId: string,
  language: string,
): string {
  const chart = charts.get(channelId);
  if (!chart || chart.isDisposed?.()) {
    throw new Error(
      by_language(language, 'Графиката за избрания канал не е активна.', 'The chart for the selected analysis channel is not active.'),
    );
  }
  return chart_image_data_url(chart, '#ffffff');
}
