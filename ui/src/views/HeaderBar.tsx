// The page's header bar: the product name and version, the open button, the recent files, the
// compare and recorder buttons, the theme and language menus, and (on a line of its own) the row
// given as `children`, the running-speed row. The texts of the "Rec" button are the same in both
// languages.

import { memo, type ReactNode } from 'react';
import type { Locale } from '../locales/types';
import type { LanguageCode, ThemeMode } from '../types/measurement';
import type { RecentFileEntry } from '../settings/storage';
import { LanguageMenu, RecentFilesMenu, ThemeMenu } from './HeaderMenus';
import type { PageMode } from './page_state';

export interface HeaderBarProps {
  t: Locale;
  language: LanguageCode;
  onLanguageChange: (code: LanguageCode) => void;
  themeMode: ThemeMode;
  onThemeModeChange: (mode: ThemeMode) => void;
  appVersion: string;
  mode: PageMode;
  /** The compare and "Rec" buttons: switch to the mode, or back to normal mode from it. */
  onModeToggle: (mode: 'compare' | 'recorder') => void;
  recentFiles: RecentFileEntry[];
  onOpenDialog: () => void;
  onOpenPath: (path: string) => void;
  onClearRecentFiles: () => void;
  /** Opens the file-information panel; null while no measurement is open. */
  onFileInfo: (() => void) | null;
  children?: ReactNode;
}

export const HeaderBar = memo(function HeaderBar(p: HeaderBarProps): ReactNode {
  const { t } = p;
  return (
    <header className="header-bar">
      <div className="product">
        <h1>Korvane</h1>
        {p.appVersion && (
          <div className="version">
            v<span data-testid="app-version">{p.appVersion}</span>
          </div>
        )}
      </div>
      <div className="header-buttons">
        <button
          type="button"
          className="header-button icon-header-button"
          title={t.app.openFile}
          aria-label={t.app.openFile}
          onClick={p.onOpenDialog}
        >
          <svg width="20" height="20" viewBox="0 0 20 20" aria-hidden="true">
            <path
              d="M2 5.5h5l1.6 1.8H18v8.7H2z"
              fill="none"
              stroke="currentColor"
              strokeWidth="1.5"
              strokeLinejoin="round"
            />
            <path d="M2 8.5h16" stroke="currentColor" strokeWidth="1.2" />
          </svg>
        </button>
        <RecentFilesMenu t={t} files={p.recentFiles} onOpen={p.onOpenPath} onClear={p.onClearRecentFiles} />
        <button
          type="button"
          className={`header-button icon-header-button${p.mode === 'compare' ? ' pressed' : ''}`}
          title={t.app.compare}
          aria-label={t.app.compare}
          aria-pressed={p.mode === 'compare'}
          onClick={() => p.onModeToggle('compare')}
        >
          <svg width="20" height="20" viewBox="0 0 20 20" aria-hidden="true">
            <path
              d="M3 7h13l-3.5-3.5M17 13H4l3.5 3.5"
              fill="none"
              stroke="currentColor"
              strokeWidth="1.6"
              strokeLinecap="round"
              strokeLinejoin="round"
            />
          </svg>
        </button>
      </div>
      <button
        type="button"
        className={`header-button rec-button${p.mode === 'recorder' ? ' pressed' : ''}`}
        title="Recorder — превключване на режима"
        aria-label="Recorder"
        aria-pressed={p.mode === 'recorder'}
        onClick={() => p.onModeToggle('recorder')}
      >
        Rec
      </button>
      <div className="header-right">
        <ThemeMenu language={p.language} mode={p.themeMode} onChange={p.onThemeModeChange} />
        <LanguageMenu t={t} language={p.language} onChange={p.onLanguageChange} onFileInfo={p.onFileInfo} />
      </div>
      {p.children}
    </header>
  );
});
