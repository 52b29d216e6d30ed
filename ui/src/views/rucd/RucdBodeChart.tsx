// The Bode chart of the RUCD view; double-clicking the phase axis switches the phase display
// between −180 … 180 and 0 … 360.

import { useMemo, useRef, useState, type ReactNode } from 'react';
import type { ResolvedTheme } from '../../types/measurement';
import { bode_option } from '../../chart_options/rucd/bode_chart_model';
import type { RucdChartInput } from '../../chart_options/rucd/chart_parts';
import { RucdDataFailure, type PhaseDisplayMode } from '../../chart_options/rucd/rucd_data';
import { useRucdChart } from './use_rucd_chart';
import type { ResonanceAnalysis } from '../../analysis/resonance/resonance_state';

export interface RucdChartProps extends Omit<RucdChartInput, 'analysis'> {
  analysis: ResonanceAnalysis | null;
  resolvedTheme: ResolvedTheme;
}

/** The option of a chart, or the text of the data failure that keeps it from being drawn. */
export function option_or_failure<T>(build: () => T): { option: T | null; failure: string | null } {
  try {
    return { option: build(), failure: null };
  } catch (e) {
    if (e instanceof RucdDataFailure) return { option: null, failure: e.message };
    throw e;
  }
}

export function RucdChartFailure({ text }: { text: string }): ReactNode {
  return <div className="rucd-chart-message rucd-danger">{text}</div>;
}

export function RucdBodeChart(props: RucdChartProps): ReactNode {
  const { measurement, order, t, language, analysis, resolvedTheme } = props;
  const [phaseMode, setPhaseMode] = useState<PhaseDisplayMode>('signed');
  const box = useRef<HTMLDivElement>(null);
  const { option, failure } = useMemo(
    () =>
      option_or_failure(() =>
        bode_option({ measurement, order, t, language, analysis, phaseMode, theme: resolvedTheme }),
      ),
    [measurement, order, t, language, analysis, phaseMode, resolvedTheme],
  );
  useRucdChart(box, resolvedTheme, option, (chart) => {
    chart.on('dblclick', (e: { componentType?: string; yAxisIndex?: number }) => {
      if (e.componentType === 'yAxis' && e.yAxisIndex === 1) setPhaseMode((m) => (m === 'signed' ? 'full' : 'signed'));
    });
  });
  return (
    <>
      {failure && <RucdChartFailure text={failure} />}
      <div
        className="rucd-chart-box"
        ref={box}
        data-testid="rucd-chart-bode"
        data-phase-mode={phaseMode}
        hidden={failure !== null}
      />
    </>
  );
}
