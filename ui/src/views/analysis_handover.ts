// What the page shell hands to the frequency-analysis panel: the export of the live chart of a
// channel.

import { chart_export_of } from '../export/chart_image';
import type { ChartExport } from '../export/chart_export';
import { texts_for } from '../settings/language_texts';
import { PANEL_TEXTS } from '../analysis/frequency/panel_texts';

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
