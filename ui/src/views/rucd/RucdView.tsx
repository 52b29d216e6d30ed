// The run-up/coast-down view: the Bode or Nyquist chart of a component 1X … 4X for every
// channel, and the resonance analysis (panel, circle-fit chart, markers on the two charts).

import { useMemo, useState, type ReactNode } from 'react';
import type { Locale } from '../../locales/types';
import type { ResolvedTheme, RucdMeasurement } from '../../types/measurement';
import { RUCD_COMPONENTS, type RucdChartKind } from '../../chart_options/rucd/rucd_data';
import { rucd_quantity } from '../../analysis/resonance';
import {
  analysis_samples,
  peak_candidates,
  resonance_analysis,
  resonance_assessment,
  resonance_fit,
  selected_peak,
} from '../../analysis/resonance/resonance_state';
import { RucdBodeChart } from './RucdBodeChart';
import { RucdNyquistChart } from './RucdNyquistChart';
import { RucdCircleFitChart } from './RucdCircleFitChart';
import { RucdResonancePanel } from './RucdResonancePanel';
import { ViewBoundary } from '../../app/view_boundary';
import './rucd.css';
import { ComposedText } from '../../app/file_text';
import type { TextPart } from '../../format/file_text';

export interface RucdViewProps {
  measurement: RucdMeasurement;
  t: Locale;
  language: string;
  resolvedTheme: ResolvedTheme;
}

// Each measurement gets a view of its own, with fresh view state.
const viewIds = new WeakMap<object, number>();
let nextViewId = 0;
function view_id(m: object): number {
  let id = viewIds.get(m);
  if (id === undefined) {
    id = ++nextViewId;
    viewIds.set(m, id);
  }
  return id;
}

export function RucdView(props: RucdViewProps): ReactNode {
  return <RucdViewBody key={view_id(props.measurement)} {...props} />;
}

function RucdViewBody({ measurement: m, t, language, resolvedTheme }: RucdViewProps): ReactNode {
  const [chartKind, setChartKind] = useState<RucdChartKind>('bode');
  const [component, setComponent] = useState(1);
  const [panelOpen, setPanelOpen] = useState(false);
  const [channelIndex, setChannelIndex] = useState(0);
  const [selectedRow, setSelectedRow] = useState<number | null>(null);
  const [fitPointCount, setFitPointCount] = useState(5);
  const [fitRequested, setFitRequested] = useState(false);

  const quantity = rucd_quantity(m);
  const source = useMemo(() => analysis_samples(m, channelIndex, component), [m, channelIndex, component]);
  const peaks = useMemo(() => peak_candidates(source.samples), [source]);
  // A new candidate list selects its first candidate and drops the fit request.
  const [peaksSeen, setPeaksSeen] = useState(peaks);
  if (peaksSeen !== peaks) {
    setPeaksSeen(peaks);
    setSelectedRow(peaks[0]?.sourceIndex ?? null);
    setFitRequested(false);
  }
  const peak = selected_peak(peaks, selectedRow);
  const assessment = useMemo(() => resonance_assessment(source.samples, peak), [source, peak]);
  const fit = useMemo(
    () => resonance_fit(fitRequested, source.samples, peak, assessment, quantity, fitPointCount),
    [fitRequested, source, peak, assessment, quantity, fitPointCount],
  );
  const analysis = useMemo(
    () => resonance_analysis(source.channel, peak, assessment, fit.result),
    [source, peak, assessment, fit],
  );
  const chartAnalysis = panelOpen ? analysis : null;
  // Another channel, peak or point count drops the fit until "Calculate" again.
  const withoutFit =
    <T,>(set: (value: T) => void) =>
    (value: T) => {
      set(value);
      setFitRequested(false);
    };

  const parameterLine = [m.parameter, m.unit, m.amplitudeType]
    .filter((v, i) => i === 0 || v)
    .flatMap((v, i): TextPart[] => (i === 0 ? [{ file: v }] : [' • ', { file: v }]));
  const chartProps = { measurement: m, order: component, t, language, analysis: chartAnalysis, resolvedTheme };
  const kindButton = (kind: RucdChartKind, text: string) => (
    <button
      type="button"
      className={`rucd-button${chartKind === kind ? ' active' : ''}`}
      aria-pressed={chartKind === kind}
      onClick={() => setChartKind(kind)}
    >
      {text}
    </button>
  );

  return (
    <div className="rucd-view" data-testid="rucd-view">
      <div className="rucd-header">
        <b>RUCD</b>
        <span className="rucd-group">
          {kindButton('bode', t.rucd.bode)}
          {kindButton('nyquist', t.rucd.nyquist)}
        </span>
        <span className="rucd-group">
          <span>{t.rucd.component}:</span>
          {RUCD_COMPONENTS.map((n) => (
            <button
              key={n}
              type="button"
              className={`rucd-button${component === n ? ' active' : ''}`}
              aria-pressed={component === n}
              onClick={() => setComponent(n)}
            >
              {n}X
            </button>
          ))}
        </span>
        <button
          type="button"
          className={`rucd-button${panelOpen ? ' active' : ''}`}
          aria-pressed={panelOpen}
          onClick={() => setPanelOpen((o) => !o)}
        >
          {t.rucd.resonanceAnalysis}
        </button>
        <span className="rucd-parameter" data-testid="rucd-parameter">
          <ComposedText parts={parameterLine} />
        </span>
      </div>
      {panelOpen && (
        <ViewBoundary name={t.rucd.resonanceAnalysis} resetKey={m} language={language}>
          <RucdResonancePanel
            measurement={m}
            channelIndex={source.channelIndex}
            setChannelIndex={withoutFit(setChannelIndex)}
            peaks={peaks}
            selectedPeak={peak}
            setSelectedPeakSourceIndex={withoutFit(setSelectedRow)}
            assessment={assessment}
            fitPointCount={fitPointCount}
            setFitPointCount={withoutFit(setFitPointCount)}
            fitResult={fit.result}
            fitError={fit.error}
            runCircleFit={() => {
              setFitRequested(true);
              setChartKind('circleFit');
            }}
            samplesMessage={source.message}
            t={t}
            language={language}
          />
        </ViewBoundary>
      )}
      <div className="rucd-chart-area">
        {/* One boundary a kind of chart: a failed one is left by choosing another. */}
        <ViewBoundary key={chartKind} name={t.rucd[chartKind]} resetKey={m} language={language}>
          {chartKind === 'bode' && <RucdBodeChart {...chartProps} />}
          {chartKind === 'nyquist' && <RucdNyquistChart {...chartProps} />}
          {chartKind === 'circleFit' && (
            <RucdCircleFitChart
              measurement={m}
              order={component}
              channel={source.channel}
              samples={source.samples}
              result={fit.result}
              t={t}
              language={language}
              resolvedTheme={resolvedTheme}
            />
          )}
        </ViewBoundary>
      </div>
    </div>
  );
}
