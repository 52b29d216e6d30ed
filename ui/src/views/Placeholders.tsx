// The places of the views that later parts of the page fill in: the comparison of spectra, the
// RUCD view and the frequency-analysis panel.

import type { ReactNode } from 'react';
import type { Locale } from '../locales/types';

function Place({ name, children }: { name: string; children?: ReactNode }): ReactNode {
  return (
    <div className="view-placeholder" data-view={name}>
      {children}
    </div>
  );
}

export function ComparisonPlaceholder({ t }: { t: Locale }): ReactNode {
  return (
    <Place name="comparison">
      <b>{t.comparison.filesPanel}</b>
      <span>{t.comparison.noFiles}</span>
    </Place>
  );
}

export function RucdPlaceholder({ t }: { t: Locale }): ReactNode {
  return (
    <Place name="rucd">
      <b>RUCD</b>
      <span>
        {t.rucd.bode} · {t.rucd.nyquist}
      </span>
    </Place>
  );
}

export function FrequencyAnalysisPlaceholder(): ReactNode {
  return (
    <div className="analysis-panel view-placeholder" data-view="frequency-analysis">
      <b>Frequency analysis</b>
    </div>
  );
}
