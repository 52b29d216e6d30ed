// The statistics trend of one channel: its metrics over the rows, each with its name, unit and
// colour. Its chart's option is chart_options/recorder/trend_option.ts.

import { METRICS, STAT_QUANTITIES, stat_column, type BlockStatisticsTable, type Metric } from './statistics';
import type { Quantity } from './spectrum';
import { RECORDER_TEXTS } from './recorder_texts';
import type { TrendMetric } from '../chart_options/recorder/trend_option';

/** Top to bottom: RPM (with a tachometer), then RMS, Peak, Crest and Kurtosis of `channel` in the quantity's list. */
export function trend_metrics(data: BlockStatisticsTable, quantity: Quantity, channel: number): TrendMetric[] {
  const { unit } = STAT_QUANTITIES[quantity];
  const of = (m: Metric) => stat_column(data, quantity, channel, METRICS.indexOf(m));
  const { metricNames: names } = RECORDER_TEXTS;
  const metrics: TrendMetric[] = [];
  if (data.hasTacho) metrics.push({ name: 'RPM', unit: '', colour: '#d18b24', values: data.rpm });
  metrics.push(
    { name: names.rms, unit, colour: '#328dc7', values: of('rms') },
    { name: names.peak, unit, colour: '#ad65bc', values: of('peak') },
    { name: names.crestFactor, unit: '', colour: '#399b78', values: of('crestFactor') },
    { name: names.kurtosis, unit: '', colour: '#c45b50', values: of('kurtosis') },
  );
  return metrics;
}
