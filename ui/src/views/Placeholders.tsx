// The places of the views that later parts of the page fill in: the comparison of spectra and the
// recorder.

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

export function RecorderPlaceholder(_: { filePath: string; onFileSelected: (p: string) => void; onClose: () => void }): ReactNode {
  return (
    <Place name="recorder">
      <b>Recorder</b>
    </Place>
  );
}
