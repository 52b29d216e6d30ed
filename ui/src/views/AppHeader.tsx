// The page shell's header: the header bar with the application's version, and under it, while
// `oneXRow` holds, the running-speed (1X) row, whose entry, status and panel toggles live in the
// page record and whose harmonic count is a view setting.

import { useCallback, useEffect, useState, type ReactNode } from 'react';
import type { Locale } from '../locales/types';
import type { RecentFileEntry } from '../settings/storage';
import type { SettingsChange } from '../app/view_settings';
import { backend } from '../app/backend';
import { HeaderBar } from './HeaderBar';
import { OneXRow } from './OneXRow';
import type { InterfacePreferences } from './interface_preferences';
import type { OpenFlow } from './use_open_flow';
import type { PageRecord } from './use_page_record';
import { with_one_x_entry } from './page_state';

export interface AppHeaderProps {
  t: Locale;
  preferences: InterfacePreferences;
  record: PageRecord;
  open: OpenFlow;
  recentFiles: RecentFileEntry[];
  onClearRecentFiles: () => void;
  oneXRow: boolean;
  harmonicCount: number;
  patchSettings: (change: SettingsChange) => void;
  appVersion: string;
}

/** The application's version as the shell reports it, asked for as the page starts ("" until then). */
export function useAppVersion(): string {
  const [appVersion, setAppVersion] = useState('');
  useEffect(() => {
    backend()
      .appVersion()
      .then(setAppVersion, (error) => console.error('Could not read application version:', error));
  }, []);
  return appVersion;
}

export function AppHeader({ t, preferences, record, open, ...p }: AppHeaderProps): ReactNode {
  const { page, setPage, patchPage } = record;
  const onFileInfo = useCallback(() => patchPage({ fileInfoOpen: true }), [patchPage]);

  return (
    <HeaderBar
      t={t}
      language={preferences.language}
      onLanguageChange={preferences.setLanguage}
      themeMode={preferences.themeMode}
      onThemeModeChange={preferences.setThemeMode}
      appVersion={p.appVersion}
      mode={page.mode}
      onModeToggle={record.toggleMode}
      recentFiles={p.recentFiles}
      onOpenDialog={open.onOpenDialog}
      onOpenPath={open.onOpenPath}
      onClearRecentFiles={p.onClearRecentFiles}
      onFileInfo={page.measurement ? onFileInfo : null}
    >
      {p.oneXRow && (
        <OneXRow
          t={t}
          language={preferences.language}
          entry={page.oneXEntry}
          onEntryChange={(text) => setPage((q) => with_one_x_entry(q, text))}
          status={page.rotationStatus}
          onStatusChange={(status) => patchPage({ rotationStatus: status })}
          harmonicCount={p.harmonicCount}
          onHarmonicCountChange={(count) => p.patchSettings({ harmonicCount: count })}
          analysisOpen={page.analysisOpen}
          onAnalysisToggle={() => setPage((q) => ({ ...q, analysisOpen: !q.analysisOpen }))}
          onAnalysisSettings={() => patchPage({ analysisSettingsOpen: true })}
        />
      )}
    </HeaderBar>
  );
}
