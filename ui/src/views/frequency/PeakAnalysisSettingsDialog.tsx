// The modal dialog that edits the seven peak-analysis settings on a working copy; "Apply" hands
// the clamped copy over, "Cancel", Escape or a press on the overlay drop it.

import { useRef, useState, type ReactNode } from 'react';
import type { FrequencyAnalysisSettings } from '../../types/frequency_analysis';
import {
  DEFAULT_FREQUENCY_ANALYSIS_SETTINGS,
  clamp_frequency_analysis_settings,
  read_settings_field,
  settings_field_text,
  type SettingsFieldKind,
} from './analysis_settings';
import { texts_for } from '../../settings/language_texts';
import { SETTINGS_DIALOG_TEXTS } from '../../analysis/frequency/panel_texts';
import { useModalDialog } from '../use_modal_dialog';
import './frequency.css';

export interface PeakAnalysisSettingsDialogProps {
  open: boolean;
  settings: FrequencyAnalysisSettings;
  language: string;
  onApply: (settings: FrequencyAnalysisSettings) => void;
  onCancel: () => void;
}

interface FieldProps {
  label: string;
  kind: SettingsFieldKind;
  value: number;
  unit: string;
  min: number;
  max: number;
  step: number;
  title?: string;
  onValue: (v: number) => void;
}

// The input keeps the text as typed; the working copy takes each value the text gives.
function Field({ label, kind, value, unit, min, max, step, title, onValue }: FieldProps): ReactNode {
  return (
    <label className="fa-dialog-row" title={title}>
      <span>{label}</span>
      <span className="fa-dialog-value">
        <input
          className="one-x-flat-control"
          type="text"
          inputMode="decimal"
          aria-label={label}
          min={min}
          max={max}
          step={step}
          defaultValue={settings_field_text(kind, value)}
          onChange={(e) => {
            const v = read_settings_field(kind, e.target.value);
            if (v !== null) onValue(v);
          }}
        />
        <span className="fa-dialog-unit">{unit}</span>
      </span>
    </label>
  );
}

export function PeakAnalysisSettingsDialog(props: PeakAnalysisSettingsDialogProps): ReactNode {
  const { open, settings, onCancel } = props;
  const [draft, setDraft] = useState(settings);
  // Fields are built anew (showing the copy's values) whenever the copy is replaced as a whole.
  const [revision, setRevision] = useState(0);
  // The copy is taken from `settings` when the dialog opens and when they change while it is open.
  const [copied, setCopied] = useState<{ open: boolean; settings: FrequencyAnalysisSettings }>({
    open: false,
    settings,
  });
  if (copied.open !== open || (open && copied.settings !== settings)) {
    setCopied({ open, settings });
    if (open) {
      setDraft(settings);
      setRevision((r) => r + 1);
    }
  }
  const box = useRef<HTMLDivElement>(null);
  const apply = () => props.onApply(clamp_frequency_analysis_settings(draft));
  useModalDialog(box, { onCancel, onApply: apply }, open);

  if (!open) return null;
  const t = texts_for(props.language, SETTINGS_DIALOG_TEXTS);
  const set = (key: keyof FrequencyAnalysisSettings) => (v: number) => setDraft((d) => ({ ...d, [key]: v }));
  const field = (
    key: keyof FrequencyAnalysisSettings,
    kind: SettingsFieldKind,
    min: number,
    max: number,
    step: number,
    title?: string,
  ) => (
    <Field
      key={`${key}-${revision}`}
      label={t[key]}
      kind={kind}
      value={draft[key]}
      unit={kind === 'percent' ? '%' : 'bins'}
      min={min}
      max={max}
      step={step}
      title={title}
      onValue={set(key)}
    />
  );

  return (
    <div
      className="fa-dialog-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onCancel();
      }}
    >
      <div className="fa-dialog" role="dialog" aria-modal="true" aria-label={t.title} ref={box}>
        <h2>{t.title}</h2>
        <h3>{t.significantPeaks}</h3>
        {field('globalThresholdRatio', 'percent', 0, 100, 0.1)}
        {field('minProminenceRatio', 'percent', 0, 100, 0.1)}
        <h3>{t.harmonicSearch}</h3>
        {field('harmonicCandidateThresholdRatio', 'percent', 0, 100, 0.1)}
        <div className="fa-dialog-note">{t.note}</div>
        <details>
          <summary>{t.advanced}</summary>
          {field('prominenceHalfWindowBins', 'whole', 1, 200, 1)}
          {field(
            'prominenceGuardBins',
            'whole',
            0,
            Math.max(0, Math.min(200, Math.trunc(draft.prominenceHalfWindowBins)) - 1),
            1,
          )}
          {field('separationBins', 'whole', 0, 100, 1)}
          {field('harmonicClassificationToleranceBins', 'bins', 0.1, 2, 0.05, t.toleranceTitle)}
          <div className="fa-dialog-hint">{t.toleranceHint}</div>
        </details>
        <div className="fa-dialog-buttons">
          <button
            type="button"
            onClick={() => {
              setDraft({ ...DEFAULT_FREQUENCY_ANALYSIS_SETTINGS });
              setRevision((r) => r + 1);
            }}
          >
            {t.defaults}
          </button>
          <span className="fa-spacer" />
          <button type="button" onClick={onCancel}>
            {t.cancel}
          </button>
          <button type="button" className="fa-apply" onClick={apply}>
            {t.apply}
          </button>
        </div>
      </div>
    </div>
  );
}
