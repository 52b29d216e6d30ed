// The running-speed (1X) row of the header: the 1X entry in RPM (the text as typed, a decimal
// comma read as a point) with its value in Hz, the rotation status, the harmonic count, the frequency-analysis toggle and the
// button of the analysis settings. The toggle's text "Frequency analysis" is English in both
// languages.

import { useState, type ReactNode } from 'react';
import type { Locale } from '../locales/types';
import type { RotationStatus } from '../types/measurement';
import { fixed } from '../format/number_format';
import { texts_for } from '../settings/language_texts';
import { SETTINGS_DIALOG_TEXTS } from '../analysis/frequency/panel_texts';
import { harmonic_count, one_x_hz, one_x_step } from './rotation';

export interface OneXRowProps {
  t: Locale;
  language: string;
  entry: string;
  onEntryChange: (text: string) => void;
  status: RotationStatus;
  onStatusChange: (status: RotationStatus) => void;
  harmonicCount: number;
  onHarmonicCountChange: (count: number) => void;
  analysisOpen: boolean;
  onAnalysisToggle: () => void;
  onAnalysisSettings: () => void;
}

export function OneXRow(p: OneXRowProps): ReactNode {
  const { t } = p;
  const hz = one_x_hz(p.entry);
  // The settings button is titled as the dialog it opens.
  const settingsTitle = texts_for(p.language, SETTINGS_DIALOG_TEXTS).title;
  return (
    <div className="one-x-row">
      <b>1X:</b>
      {/* A text field, so that a decimal comma stays as typed (a number field drops such text);
          the arrow keys step it as a number field's would. */}
      <input
        className="one-x-flat-control"
        type="text"
        inputMode="decimal"
        autoComplete="off"
        spellCheck={false}
        placeholder="RPM"
        style={{ width: 78 }}
        value={p.entry}
        aria-label="1X RPM"
        onChange={(e) => p.onEntryChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
          e.preventDefault();
          p.onEntryChange(one_x_step(p.entry, e.key === 'ArrowUp' ? 1 : -1));
        }}
      />
      <span>rpm</span>
      {hz !== null && <span>= {fixed(hz, 2)} Hz</span>}
      <select
        className="one-x-flat-control one-x-flat-select"
        value={p.status}
        title={t.app.status.replace(/:$/, '')}
        onChange={(e) => p.onStatusChange(e.target.value as RotationStatus)}
      >
        <option value="measured">{t.status.measured}</option>
        <option value="entered">{t.status.entered}</option>
      </select>
      <HarmonicCountField
        count={p.harmonicCount}
        label={t.app.harmonics.replace(/:$/, '')}
        onCountChange={p.onHarmonicCountChange}
      />
      <button type="button" className="one-x-button" title="Frequency analysis" onClick={p.onAnalysisToggle}>
        {`Frequency analysis ${p.analysisOpen ? '▲' : '▼'}`}
      </button>
      <button
        type="button"
        className="one-x-button"
        title={settingsTitle}
        aria-label={settingsTitle}
        onClick={p.onAnalysisSettings}
      >
        ⚙
      </button>
    </div>
  );
}

// The harmonic count's field: while it has the focus it shows what was typed (an emptied field
// included, so that the next digit starts a new number), and the count follows each edit,
// clamped; on leaving it shows the count.
function HarmonicCountField({
  count,
  label,
  onCountChange,
}: {
  count: number;
  label: string;
  onCountChange: (count: number) => void;
}): ReactNode {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      className="one-x-flat-control"
      type="number"
      min={1}
      max={50}
      step={1}
      style={{ width: 52 }}
      value={typed ?? count}
      title={label}
      aria-label={label}
      onChange={(e) => {
        setTyped(e.target.value);
        onCountChange(harmonic_count(e.target.value));
      }}
      onBlur={() => setTyped(null)}
    />
  );
}
