// The header's drop-down menus: recent files, theme and language.

import { useState, type ReactNode } from 'react';
import type { Locale } from '../locales/types';
import type { LanguageCode, ThemeMode } from '../types/measurement';
import type { RecentFileEntry } from '../settings/storage';
import { LANGUAGES } from '../settings/languages';
import { texts_for } from '../settings/language_texts';
import { SHELL_TEXTS } from '../app/shell_texts';
import { useEscapeCloses } from '../charts/ContextMenu';
import { FileText } from '../app/file_text';
import { isolate } from '../format/file_text';

function Layer({ z, onClose }: { z: number; onClose: () => void }): ReactNode {
  return <div className="menu-layer" style={{ zIndex: z }} onClick={onClose} />;
}

export function RecentFilesMenu({
  t,
  files,
  onOpen,
  onClear,
}: {
  t: Locale;
  files: RecentFileEntry[];
  onOpen: (path: string) => void;
  onClear: () => void;
}): ReactNode {
  const [open, setOpen] = useState(false);
  useEscapeCloses(open, () => setOpen(false));
  return (
    <span className="menu-anchor">
      <button
        type="button"
        className="header-button recent-button"
        title={t.app.recentFiles}
        aria-label={t.app.recentFiles}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        ▼
      </button>
      {open && (
        <>
          <Layer z={10010} onClose={() => setOpen(false)} />
          <div className="dropdown-menu recent-menu" role="menu" style={{ zIndex: 10011 }}>
            {files.length === 0 ? (
              <div className="menu-empty">{t.app.noRecentFiles}</div>
            ) : (
              <>
                {files.map((f) => {
                  const folder = f.path.slice(0, Math.max(0, f.path.length - f.name.length));
                  return (
                    <button
                      key={f.path}
                      type="button"
                      role="menuitem"
                      className="menu-item recent-item"
                      title={isolate(f.path)}
                      onClick={() => {
                        setOpen(false);
                        onOpen(f.path);
                      }}
                    >
                      <span className="recent-name">
                        <FileText text={f.name} />
                      </span>
                      {folder && (
                        <span className="recent-folder">
                          <FileText text={folder} />
                        </span>
                      )}
                    </button>
                  );
                })}
                <div className="menu-separator" role="separator" />
                <button
                  type="button"
                  role="menuitem"
                  className="menu-item"
                  onClick={() => {
                    onClear();
                    setOpen(false);
                  }}
                >
                  {t.app.clearRecentFiles}
                </button>
              </>
            )}
          </div>
        </>
      )}
    </span>
  );
}

// A right-aligned menu of radio items, "✓" before the current one; a choice closes it.
function RadioMenu<T extends string>({
  items,
  current,
  minWidth,
  onChoose,
  onClose,
}: {
  items: [T, string][];
  current: T;
  minWidth: number;
  onChoose: (v: T) => void;
  onClose: () => void;
}): ReactNode {
  useEscapeCloses(true, onClose);
  return (
    <>
      <Layer z={10020} onClose={onClose} />
      <div className="dropdown-menu right-menu" role="menu" style={{ zIndex: 10021, minWidth }}>
        {items.map(([value, label]) => (
          <button
            key={value}
            type="button"
            role="menuitemradio"
            aria-checked={value === current}
            className="menu-item"
            onClick={() => {
              onChoose(value);
              onClose();
            }}
          >
            <span className="menu-check">{value === current ? '✓' : ''}</span>
            {label}
          </button>
        ))}
      </div>
    </>
  );
}

const THEME_SIGNS: Record<ThemeMode, string> = { light: '☀', dark: '☾', system: '◐' };

export function ThemeMenu({
  language,
  mode,
  onChange,
}: {
  language: string;
  mode: ThemeMode;
  onChange: (m: ThemeMode) => void;
}): ReactNode {
  const [open, setOpen] = useState(false);
  const t = texts_for(language, SHELL_TEXTS);
  const word = t.theme;
  const items: [ThemeMode, string][] = [
    ['light', t.themeLight],
    ['dark', t.themeDark],
    ['system', t.themeSystem],
  ];
  return (
    <span className="menu-anchor">
      <button
        type="button"
        className="header-button theme-button"
        title={word}
        aria-label={word}
        onClick={() => setOpen(!open)}
      >
        {THEME_SIGNS[mode]} {word} <span className="small-arrow">▼</span>
      </button>
      {open && (
        <RadioMenu items={items} current={mode} minWidth={145} onChoose={onChange} onClose={() => setOpen(false)} />
      )}
    </span>
  );
}

export function LanguageMenu({
  t,
  language,
  onChange,
  onFileInfo,
}: {
  t: Locale;
  language: LanguageCode;
  onChange: (c: LanguageCode) => void;
  onFileInfo: (() => void) | null;
}): ReactNode {
  const [open, setOpen] = useState(false);
  const current = LANGUAGES.find((l) => l.code === language) ?? LANGUAGES[0];
  return (
    <span className="menu-anchor">
      <button
        type="button"
        className="header-button language-button"
        title={t.app.language}
        aria-label={t.app.language}
        onClick={() => setOpen(!open)}
        onContextMenu={(e) => {
          if (!onFileInfo) return;
          e.preventDefault();
          setOpen(false);
          onFileInfo();
        }}
      >
        {current.shortLabel} <span className="small-arrow">▼</span>
      </button>
      {open && (
        <RadioMenu
          items={LANGUAGES.map((l): [LanguageCode, string] => [l.code, l.nativeName])}
          current={language}
          minWidth={150}
          onChoose={onChange}
          onClose={() => setOpen(false)}
        />
      )}
    </span>
  );
}
