// The three steps of the resonance analysis: the analysis channel and a peak candidate, the
// phase assessment of the peak, and the circle fit with its estimates.

import type { ReactNode } from 'react';
import type { Locale } from '../../locales/types';
import type { RucdMeasurement } from '../../types/measurement';
import {
  fit_phase_slope_agreement,
  type ResonanceAssessment,
  type ResonanceFit,
  type ResonancePeakCandidate,
} from '../../analysis/resonance';
import { unit_suffix } from '../../chart_options/rucd/rucd_data';
import { format_rpm, format_rpm_one_decimal } from '../../chart_options/rucd/rucd_format';
import { FIT_POINT_COUNTS } from '../../analysis/resonance/resonance_state';

export interface RucdResonancePanelProps {
  measurement: RucdMeasurement;
  channelIndex: number;
  setChannelIndex: (index: number) => void;
  peaks: ResonancePeakCandidate[];
  selectedPeak: ResonancePeakCandidate | null;
  setSelectedPeakSourceIndex: (row: number) => void;
  assessment: ResonanceAssessment | null;
  fitPointCount: number;
  setFitPointCount: (count: number) => void;
  fitResult: ResonanceFit | null;
  fitError: string | null;
  runCircleFit: () => void;
  /** Why the analysis channel and component give no samples. */
  samplesMessage?: string | null;
  t: Locale;
  language: string;
}

export function RucdResonancePanel(props: RucdResonancePanelProps): ReactNode {
  const { measurement: m, peaks, selectedPeak: peak, assessment: a, fitResult: fit, t } = props;
  const r = t.rucd;
  const suffix = unit_suffix(m.unit);
  const withType = (v: number) => `${v.toFixed(3)}${suffix} ${m.amplitudeType}`;
  const confidenceName = a
    ? { high: r.confidenceHigh, medium: r.confidenceMedium, low: r.confidenceLow }[a.confidence]
    : '';
  const confidenceClass = a ? { high: 'rucd-success', medium: 'rucd-caution', low: 'rucd-danger' }[a.confidence] : '';
  const qualityName = fit
    ? { excellent: r.fitExcellent, good: r.fitGood, fair: r.fitFair, poor: r.fitPoor }[fit.fitQuality]
    : '';

  return (
    <div className="rucd-panel" data-testid="rucd-resonance-panel">
      <section className="rucd-step" data-step="peak">
        <b>1. {r.findPeak}</b>
        <label className="rucd-field">
          <span>{r.analysisChannel}</span>
          <select
            className="one-x-flat-control one-x-flat-select"
            value={props.channelIndex}
            onChange={(e) => props.setChannelIndex(Number(e.target.value))}
          >
            {m.channels.map((c, i) => (
              <option key={c.id} value={i}>
                {c.name}
              </option>
            ))}
          </select>
        </label>
        <label className="rucd-field">
          <span>{r.peakCandidate}</span>
          <select
            className="one-x-flat-control one-x-flat-select"
            disabled={peaks.length === 0}
            value={peak ? peak.sourceIndex : ''}
            onChange={(e) => props.setSelectedPeakSourceIndex(Number(e.target.value))}
          >
            {peaks.length === 0 && <option value="">{r.noPeaks}</option>}
            {peaks.map((p) => (
              <option key={p.sourceIndex} value={p.sourceIndex}>
                {`${format_rpm(p.rpm)} RPM | ${p.frequencyHz.toFixed(2)} Hz`}
              </option>
            ))}
          </select>
        </label>
        {peak && (
          <div className="rucd-lines" data-testid="rucd-selected-peak">
            <div>
              <b>{format_rpm(peak.rpm)} RPM</b> | <b>{peak.frequencyHz.toFixed(2)} Hz</b>
            </div>
            <div>
              {t.chart.amplitude}: <b>{withType(peak.amplitude)}</b>
            </div>
          </div>
        )}
        {props.samplesMessage && <div className="rucd-danger rucd-lines">{props.samplesMessage}</div>}
      </section>

      <section className="rucd-step" data-step="assessment">
        <b>2. {r.evaluateResonance}</b>
        {a ? (
          <div className="rucd-lines" data-testid="rucd-assessment">
            <div>
              {r.confidence}: <b className={confidenceClass}>{confidenceName}</b>{' '}
              <span className="rucd-muted">({a.confidenceScore.toFixed(0)}/100)</span>
            </div>
            <div>
              Δφ: <b>{Math.abs(a.phaseChangeDeg).toFixed(0)}°</b>
            </div>
            <div>
              {r.phaseMonotonicity}: <b>{(a.phaseMonotonicity * 100).toFixed(0)}%</b>
            </div>
            <div>
              {r.maxPhaseSlope}: <b>{`${format_rpm(a.maxPhaseSlopeRpm)} RPM | ${a.maxPhaseSlopeHz.toFixed(2)} Hz`}</b>
            </div>
            <div className={a.circleFitRecommended ? 'rucd-success' : 'rucd-caution'}>
              {a.circleFitRecommended ? r.fitRecommended : r.fitNotRecommended}
            </div>
          </div>
        ) : (
          <div className="rucd-muted rucd-lines">{r.noPeakSelected}</div>
        )}
      </section>

      <section className="rucd-step" data-step="fit">
        <div className="rucd-step-head">
          <b>3. {r.circleFit}</b>
          <span className="rucd-step-controls">
            <label className="rucd-inline-field">
              {r.fitPoints}:{' '}
              <select
                className="one-x-flat-control one-x-flat-select"
                value={props.fitPointCount}
                onChange={(e) => props.setFitPointCount(Number(e.target.value))}
              >
                {FIT_POINT_COUNTS.map((n) => (
                  <option key={n} value={n}>
                    {n}
                  </option>
                ))}
              </select>
            </label>
            <button type="button" className="one-x-button" disabled={!peak || !a} onClick={props.runCircleFit}>
              {r.calculateCircleFit}
            </button>
          </span>
        </div>
        {fit ? (
          <div className="rucd-lines" data-testid="rucd-fit-result">
            <div>
              {r.resonance}:{' '}
              <b>{`${format_rpm_one_decimal(fit.resonanceRpm)} RPM | ${fit.resonanceFrequencyHz.toFixed(2)} Hz`}</b>
            </div>
            <div>
              {r.resonanceAmplitude}: <b>{withType(fit.resonanceAmplitude)}</b>
            </div>
            <div>
              {r.resonancePhase}: <b>{fit.resonancePhaseDeg.toFixed(1)}°</b>
            </div>
            <div>
              {r.estimatedDamping}: <b>{fit.estimatedDampingPercent.toFixed(2)}%</b> | Q ={' '}
              <b>{fit.qFactor.toFixed(2)}</b>
            </div>
            <div>
              {r.fitError}: <b>{fit.geometry.fitErrorPercent.toFixed(2)}%</b> • {qualityName}
            </div>
            {a && (
              <div>
                {r.circleFitPhaseSlopeAgreement}:{' '}
                <b>{fit_phase_slope_agreement(fit.resonanceFrequencyHz, a.maxPhaseSlopeHz).toFixed(1)}%</b>
              </div>
            )}
          </div>
        ) : props.fitError ? (
          <div className="rucd-danger rucd-lines" data-testid="rucd-fit-error">
            {props.fitError}
          </div>
        ) : (
          <div className="rucd-muted rucd-lines">{r.circleFitWaiting}</div>
        )}
      </section>
    </div>
  );
}
