// The frequency-analysis strip under the chart area: the analysis channel, the running-speed
// estimate, the counts and the table of significant peaks, the filter of peak classes shown on
// the chart, and the export of the PDF report.

import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { AmplitudeType, MeasurementChannel, RotationStatus, SpectrumXAxisUnit } from '../../types/measurement';
import { fixed_trimmed, significant_format } from '../../format/number_format';
import { backend } from '../../app/backend';
import { failure_text } from '../../format/failure_text';
import { show_failure } from '../../app/failure';
import { export_frequency_analysis_report } from '../../export/export_report';
import type { ChartExport } from '../../export/chart_export';
import { AnalysisRunner, type AnalysisRunState, type AnalyzeCommand } from './analysis_run';
import { analysis_args_json, prepare_analysis_lists } from './analysis_args';
import type {
  FrequencyAnalysisResults,
  FrequencyAnalysisSettings,
  PeakClassVisibility,
  RotationEstimate,
  SignificantPeak,
} from '../../types/frequency_analysis';
import {
  class_name,
  confidence_name,
  deviation_text,
  display_amplitude,
  method_name,
  order_text,
  peak_class_counts,
  relation_text,
  unit_text,
} from '../../analysis/frequency/peak_display';
import { texts_for } from '../../settings/language_texts';
import { PANEL_TEXTS, type PanelTexts } from '../../analysis/frequency/panel_texts';
import './frequency.css';
import { FloatingMenu, useEscapeCloses } from '../../charts/ContextMenu';
import { ComposedText } from '../../app/file_text';

export interface FrequencyAnalysisPanelProps {
  channels: readonly MeasurementChannel[];
  referenceFrequencyHz: number | null;
  /**
   * The edits of the 1X field up to `referenceFrequencyHz`'s: each cleared the shell's copy of the
   * results, so each new count starts a run, also for a frequency that is the same as before.
   */
  referenceEdits: number;
  rotationStatus: RotationStatus;
  displayAmplitudeType: AmplitudeType;
  language: string;
  showIdentifiedPeaks: boolean;
  onShowIdentifiedPeaksChange: (on: boolean) => void;
  peakVisibility: PeakClassVisibility;
  onPeakVisibilityChange: (visibility: PeakClassVisibility) => void;
  settings: FrequencyAnalysisSettings;
  sourceFileName: string;
  /** The measurement's path: the report's save dialog opens in its folder. */
  sourceFilePath: string;
  sourceMeasurementTime: string | null;
  spectrumXAxisUnit: SpectrumXAxisUnit;
  /** The export of the chart that shows the channel; throws when there is none. */
  getSpectrumChart: (channelId: string) => ChartExport;
  onResultsChange: (results: FrequencyAnalysisResults) => void;
  onAnalysisChannelChange: (channelId: string) => void;
}

const analyze: AnalyzeCommand = async (args) =>
  backend().invokeJson('analyze_frequency_spectrum', await analysis_args_json(args));
const NO_PEAKS: SignificantPeak[] = [];

function rpm_text(rpm: number | null, hz: number | null): ReactNode {
  return (
    <>
      <b>{fixed_trimmed(rpm ?? 0, 1)} RPM</b>
      {hz !== null && ` | ${fixed_trimmed(hz, 3)} Hz`}
    </>
  );
}

function RotationGrid({
  rotation,
  status,
  t,
}: {
  rotation: RotationEstimate;
  status: RotationStatus;
  t: PanelTexts;
}): ReactNode {
  const orders = rotation.harmonicOrders ?? [];
  return (
    <div className="fa-rotation-grid">
      <span>
        {status === 'measured' ? t.measured : t.entered}: {rpm_text(rotation.inputRpm, rotation.inputFrequencyHz)}
      </span>
      <span>
        {t.resolved}: {rpm_text(rotation.resolvedRpm, rotation.resolvedFrequencyHz)}
      </span>
      <span>
        {t.method}: <b>{method_name(rotation.method, t)}</b>
      </span>
      <span>
        {t.confidence}: <b>{confidence_name(rotation.confidence, t)}</b>
      </span>
      {orders.length > 0 && (
        <span title={orders.map((o) => `${o}X`).join(', ')}>
          {t.harmonicsUsed}: <b>{rotation.harmonicCount}</b>
        </span>
      )}
      {rotation.fitErrorPercent !== null && (
        <span>
          {t.fitError}: <b>{fixed_trimmed(rotation.fitErrorPercent, 3)}%</b>
        </span>
      )}
    </div>
  );
}

function ReportIcon(): ReactNode {
  return (
    <svg width="16" height="18" viewBox="0 0 16 18" aria-hidden="true">
      <path
        d="M2.5 1.5h7.5l3.5 3.5v11.5h-11z"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.3"
        strokeLinejoin="round"
      />
      <path d="M10 1.5v3.5h3.5" fill="none" stroke="currentColor" strokeWidth="1.1" strokeLinejoin="round" />
      <path d="M5 8.5h6M5 11h6M5 13.5h4" stroke="currentColor" strokeWidth="1.2" strokeLinecap="round" />
    </svg>
  );
}

export const FrequencyAnalysisPanel = memo(function FrequencyAnalysisPanel(
  props: FrequencyAnalysisPanelProps,
): ReactNode {
  const t = texts_for(props.language, PANEL_TEXTS);
  const spectra = useMemo(() => props.channels.filter((c) => c.dataType === 'spectrum'), [props.channels]);
  const [channelId, setChannelId] = useState(() => spectra[0]?.id ?? '');
  const [run, setRun] = useState<AnalysisRunState>({ results: {}, busy: false, waiting: false, error: '' });
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  // From the press of the export button until the report is written (or the export has failed).
  const [exporting, setExporting] = useState(false);
  useEscapeCloses(menu !== null, () => setMenu(null));

  // The chosen channel follows the list of spectra.
  const currentId = spectra.some((c) => c.id === channelId) ? channelId : (spectra[0]?.id ?? '');
  useEffect(() => {
    if (currentId !== channelId) setChannelId(currentId);
  }, [currentId, channelId]);
  const latest = useRef(props);
  latest.current = props;
  useEffect(() => {
    if (currentId !== '') latest.current.onAnalysisChannelChange(currentId);
  }, [currentId]);

  // The long lists of the spectra written ahead of the first run.
  useEffect(() => prepare_analysis_lists(spectra), [spectra]);
  const runner = useMemo(
    () => new AnalysisRunner(analyze, setRun, (results) => latest.current.onResultsChange(results)),
    [],
  );
  useEffect(() => () => runner.dispose(), [runner]);
  useEffect(() => {
    runner.update({
      spectra,
      analysisChannelId: currentId,
      referenceFrequencyHz: props.referenceFrequencyHz,
      rotationStatus: props.rotationStatus,
      settings: props.settings,
    });
  }, [
    runner,
    spectra,
    currentId,
    props.referenceFrequencyHz,
    props.referenceEdits,
    props.rotationStatus,
    props.settings,
  ]);

  const channel = spectra.find((c) => c.id === currentId);
  const result = run.results[currentId];
  const peaks = result?.significantPeaks ?? NO_PEAKS;
  const counts = useMemo(() => peak_class_counts(peaks), [peaks]);

  if (spectra.length === 0) return null;

  const exportReport = async () => {
    // Results about to be replaced are not those the chart shows (an edit has cleared its markers).
    const now = runner.current;
    if (!channel || !result || exporting || now.busy || now.waiting) return;
    const p = latest.current;
    setExporting(true);
    try {
      const chart = p.getSpectrumChart(channel.id);
      await export_frequency_analysis_report({
        report: {
          sourceFileName: p.sourceFileName,
          sourceMeasurementTime: p.sourceMeasurementTime,
          channel,
          result,
          rotationStatus: p.rotationStatus,
          displayAmplitudeType: p.displayAmplitudeType,
          spectrumXAxisUnit: p.spectrumXAxisUnit,
          language: p.language,
        },
        chart,
        sourceFilePath: p.sourceFilePath,
      });
    } catch (error) {
      console.error(t.reportError, error);
      show_failure(t.reportError, failure_text(error));
    } finally {
      setExporting(false);
    }
  };

  let rotationPart: ReactNode;
  if (props.referenceFrequencyHz === null) rotationPart = <span className="fa-muted">{t.waitingFor1X}</span>;
  else if (run.busy && !result) rotationPart = <span className="fa-muted">{t.analyzing}</span>;
  else if (run.error) rotationPart = <span className="fa-error">{`${t.analysisError}: ${run.error}`}</span>;
  else if (result) rotationPart = <RotationGrid rotation={result.rotation} status={props.rotationStatus} t={t} />;

  const unit = unit_text(channel?.yUnit, props.displayAmplitudeType);
  const shown = (v: number) => display_amplitude(v, channel?.amplitudeType, props.displayAmplitudeType);
  const classItems: [keyof PeakClassVisibility, string][] = [
    ['harmonic', t.showHarmonicPeaks],
    ['nonSynchronous', t.showNonSynchronousPeaks],
    ['subSynchronous', t.showSubSynchronousPeaks],
    ['others', t.showOtherPeaks],
  ];
  const exportDisabled = !result || run.busy || run.waiting || currentId === '';

  return (
    <section className="fa-panel" data-testid="frequency-analysis-panel" aria-busy={run.busy || run.waiting}>
      <div className="fa-header">
        <label className="fa-channel">
          {t.analysisChannel}:{' '}
          <select
            className="one-x-flat-control one-x-flat-select fa-channel-select"
            value={currentId}
            disabled={spectra.length <= 1}
            onChange={(e) => setChannelId(e.target.value)}
          >
            {spectra.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
        </label>
        <button
          type="button"
          className={`fa-export${exporting ? ' busy' : ''}`}
          title={t.exportReport}
          aria-label={t.exportReport}
          aria-busy={exporting}
          disabled={exportDisabled || exporting}
          onClick={() => void exportReport()}
        >
          {exporting ? <span className="fa-export-spinner" aria-hidden="true" /> : <ReportIcon />}
        </button>
      </div>
      <div className="fa-rotation">
        <b>{t.runningSpeed}</b>
        {rotationPart}
      </div>
      <div className="fa-peaks-row">
        <b>{t.significantFrequencies}</b>
        <label
          className="fa-show-peaks"
          title={t.showSelectedPeaksTitle}
          onContextMenu={(e) => {
            e.preventDefault();
            setMenu({ x: e.clientX, y: e.clientY });
          }}
        >
          <input
            type="checkbox"
            checked={props.showIdentifiedPeaks}
            onChange={(e) => props.onShowIdentifiedPeaksChange(e.target.checked)}
          />
          {t.showSelectedPeaks}
        </label>
        {result && (
          <span className="fa-counts">
            {`${t.candidates}: ${result.localCandidateCount} • ${t.significant}: ${result.significantPeakCount}`}
          </span>
        )}
        {run.busy && <span className="fa-muted">{t.analyzing}</span>}
      </div>
      {menu && (
        <>
          <div
            className="menu-layer fa-menu-layer"
            onClick={() => setMenu(null)}
            onContextMenu={(e) => {
              e.preventDefault();
              setMenu(null);
            }}
          />
          <FloatingMenu x={menu.x} y={menu.y} className="context-menu fa-class-menu" z={10031}>
            {classItems.map(([key, label]) => (
              <label key={key} className={`fa-class-item${counts[key] === 0 ? ' fa-dimmed' : ''}`}>
                <input
                  type="checkbox"
                  checked={props.peakVisibility[key]}
                  disabled={counts[key] === 0}
                  onChange={(e) => props.onPeakVisibilityChange({ ...props.peakVisibility, [key]: e.target.checked })}
                />
                {`${label} (${counts[key]})`}
              </label>
            ))}
          </FloatingMenu>
        </>
      )}
      {result && peaks.length > 0 && (
        <div className="fa-table-box">
          <table className="fa-table">
            <thead>
              <tr>
                <th>{t.frequency}</th>
                <th>{t.order}</th>
                <th>{t.amplitude}</th>
                <th>{t.prominence}</th>
                <th>{t.class}</th>
                <th>{t.relation}</th>
                <th>{t.deviation}</th>
              </tr>
            </thead>
            <tbody>
              {peaks.map((p) => (
                <tr key={p.id}>
                  <td>{`${fixed_trimmed(p.frequencyHz, 3)} Hz`}</td>
                  <td>{order_text(p.order)}</td>
                  <td>
                    <ComposedText parts={[significant_format(shown(p.amplitude)), ...unit]} />
                  </td>
                  <td>
                    <ComposedText parts={[significant_format(shown(p.prominence)), ...unit]} />
                  </td>
                  <td>{class_name(p.classification, t)}</td>
                  <td>{relation_text(p.relation)}</td>
                  <td>{deviation_text(p.deviationPercent)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {result && peaks.length === 0 && !run.busy && <div className="fa-muted">{t.noPeaks}</div>}
    </section>
  );
});
