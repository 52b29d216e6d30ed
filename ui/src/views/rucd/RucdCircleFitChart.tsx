// The circle-fit chart of the RUCD view: the fit in the measured quantity's complex plane, or a
// hint while there is no fit to draw.

import { useMemo, useRef, type ReactNode } from 'react';
import type { Locale } from '../../locales/types';
import type { ResolvedTheme, RucdChannel, RucdMeasurement } from '../../types/measurement';
import { circle_fit_plane, rucd_quantity, type ResonanceFit, type RucdSample } from '../../analysis/resonance';
import { circle_fit_option } from '../../chart_options/rucd/circle_fit_chart_model';
import { rucd_channel_color } from '../../chart_options/rucd/rucd_data';
import { SquareChartHolder } from './SquareChartHolder';
import { useRucdChart } from './use_rucd_chart';

export interface RucdCircleFitChartProps {
  measurement: RucdMeasurement;
  order: number;
  channel: RucdChannel | null;
  samples: RucdSample[];
  result: ResonanceFit | null;
  t: Locale;
  language: string;
  resolvedTheme: ResolvedTheme;
}

export function RucdCircleFitChart(props: RucdCircleFitChartProps): ReactNode {
  const { measurement, result, channel, t } = props;
  const quantity = rucd_quantity(measurement);
  if (!quantity || !result || !channel) {
    return (
      <div className="rucd-chart-message">{quantity ? t.rucd.runCircleFitHint : t.rucd.unknownParameterForFit}</div>
    );
  }
  return <CircleFitPlane {...props} channel={channel} result={result} quantity={quantity} />;
}

function CircleFitPlane(
  props: RucdCircleFitChartProps & {
    channel: RucdChannel;
    result: ResonanceFit;
    quantity: NonNullable<ReturnType<typeof rucd_quantity>>;
  },
): ReactNode {
  const { measurement, order, channel, samples, result, quantity, t, language, resolvedTheme } = props;
  const box = useRef<HTMLDivElement>(null);
  const option = useMemo(() => {
    const index = measurement.channels.findIndex((c) => c.id === channel.id);
    return circle_fit_option({
      measurement,
      order,
      channel,
      channelColor: rucd_channel_color(Math.max(0, index)),
      plane: circle_fit_plane(samples, result, quantity),
      t,
      language,
      theme: resolvedTheme,
    });
  }, [measurement, order, channel, samples, result, quantity, t, language, resolvedTheme]);
  useRucdChart(box, resolvedTheme, option);
  return (
    <SquareChartHolder>
      {(side) => (
        <div
          className="rucd-square-chart"
          ref={box}
          data-testid="rucd-chart-circle-fit"
          style={{ width: side, height: side }}
        />
      )}
    </SquareChartHolder>
  );
}
