// The Nyquist chart of the RUCD view, square so that both axes keep one scale.

import { useMemo, useRef, type ReactNode } from 'react';
import { nyquist_option } from '../../chart_options/rucd/nyquist_chart_model';
import { nyquist_plane } from '../../analysis/resonance';
import { RucdChartFailure, option_or_failure, type RucdChartProps } from './RucdBodeChart';
import { SquareChartHolder } from './SquareChartHolder';
import { useRucdChart } from './use_rucd_chart';

export function RucdNyquistChart(props: RucdChartProps): ReactNode {
  const { measurement, order, t, language, analysis, resolvedTheme } = props;
  const box = useRef<HTMLDivElement>(null);
  const { option, failure } = useMemo(
    () =>
      option_or_failure(() =>
        nyquist_option({
          measurement,
          order,
          t,
          language,
          analysis,
          theme: resolvedTheme,
          plane: nyquist_plane(measurement, order, analysis),
        }),
      ),
    [measurement, order, t, language, analysis, resolvedTheme],
  );
  useRucdChart(box, resolvedTheme, option);
  return (
    <>
      {failure && <RucdChartFailure text={failure} />}
      <SquareChartHolder>
        {(side) => (
          <div
            className="rucd-square-chart"
            ref={box}
            data-testid="rucd-chart-nyquist"
            style={{ width: side, height: side }}
            hidden={failure !== null}
          />
        )}
      </SquareChartHolder>
    </>
  );
}
