// The place of the view that a later part of the page fills in: the comparison of spectra.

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

