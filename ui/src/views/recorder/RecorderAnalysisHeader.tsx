// The analysis pane's heading: the Spectrum, Table and Trend tabs, the spectrum type, the
// quantity buttons (the envelope's own quantity for an envelope spectrum), and on the Spectrum
// tab the ASA switch with its spectrum mode and the 3D waterfall switch.

import type { ReactNode } from 'react';
import type { Locale } from '../../locales/types';
import type { Quantity, SpectrumType } from '../../recorder/spectrum';
import { STAT_QUANTITIES } from '../../recorder/statistics';
import { VIEW_TEXTS as T } from '../../recorder/recorder_texts';
import {
  asa_toggle,
  waterfall_toggle,
  type AnalysisTab,
  type AsaSpectrumMode,
  type RecorderSettingsPatch,
  type RecorderViewSettings,
} from './recorder_settings';

const quantity_title = (q: Quantity) => T.quantityTitle(STAT_QUANTITIES[q].name, STAT_QUANTITIES[q].unit);

export function RecorderAnalysisHeader(props: {
  settings: RecorderViewSettings;
  patch: (p: RecorderSettingsPatch) => void;
  asaDisabled: boolean;
  asaOverlayLabels: Locale['recorderAsaOverlay'];
}): ReactNode {
  const { settings, patch, asaDisabled, asaOverlayLabels } = props;
  const { quantity, spectrumType, tab, spectrumOn, waterfall, asaMode, asaSpectrumMode } = settings;
  const envelopeButtons = tab === 'spectrum' && spectrumType === 'envelope';
  const showQuantity = tab !== 'spectrum' || spectrumOn;
  return (
    <div className="recorder-pane-title recorder-panel-heading">
      <div>
        <div className="recorder-analysis-tabs" role="group" aria-label={T.analysisKind}>
          {(['spectrum', 'table', 'trend'] as const).map((t) => (
            <button
              key={t}
              type="button"
              aria-pressed={tab === t}
              className={tab === t ? 'is-active' : undefined}
              onClick={() => patch({ tab: t as AnalysisTab })}
            >
              {T.tabs[t]}
            </button>
          ))}
        </div>
        {tab === 'spectrum' && (
          <select
            aria-label={T.spectrumType}
            title={T.spectrumType}
            value={spectrumType}
            onChange={(ev) => patch({ spectrumType: ev.target.value as SpectrumType })}
          >
            <option value="rms">{T.spectrumTypes.rms}</option>
            <option value="auto_power">{T.spectrumTypes.auto_power}</option>
            <option value="envelope">{T.spectrumTypes.envelope}</option>
          </select>
        )}
        {showQuantity && (
          <div className="recorder-analysis-tabs" role="group" aria-label={T.quantity}>
            {(['A', 'V', 'D'] as const)
              .filter((q) => !(envelopeButtons && q === 'D'))
              .map((q) => {
                const active = envelopeButtons ? settings.envelopeQuantity === q : quantity === q;
                return (
                  <button
                    key={q}
                    type="button"
                    title={quantity_title(q)}
                    aria-pressed={active}
                    className={active ? 'is-active' : undefined}
                    onClick={() => patch(envelopeButtons ? { envelopeQuantity: q as 'A' | 'V' } : { quantity: q })}
                  >
                    {q}
                  </button>
                );
              })}
          </div>
        )}
      </div>
      {tab === 'spectrum' && (
        <div>
          <button
            type="button"
            className={`recorder-waterfall-toggle${asaMode ? ' is-active' : ''}`}
            title={T.asaTitle}
            aria-pressed={asaMode}
            disabled={asaDisabled}
            onClick={() => patch(asa_toggle(settings))}
          >
            {T.asa}
          </button>
          {asaMode && (
            <select
              className="recorder-asa-spectrum-select"
              aria-label={T.asaSpectrumMode}
              title={T.asaSpectrumModeTitle}
              value={asaSpectrumMode}
              onChange={(ev) => patch({ asaSpectrumMode: ev.target.value as AsaSpectrumMode, autoPlay: false })}
            >
              <option value="current">{T.asaSpectrumModes.current}</option>
              <option value="linear">{T.asaSpectrumModes.linear}</option>
              <option value="peak">{T.asaSpectrumModes.peak}</option>
              <option value="combined">{asaOverlayLabels.mode}</option>
            </select>
          )}
          <button
            type="button"
            className={`recorder-waterfall-toggle${waterfall ? ' is-active' : ''}`}
            title={T.waterfallTitle}
            aria-pressed={waterfall}
            onClick={() => patch(waterfall_toggle(settings))}
          >
            {T.waterfall}
          </button>
        </div>
      )}
    </div>
  );
}
