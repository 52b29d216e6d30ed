// The page's own settings in local storage, one key per setting under "korvane.": each loader
// gives the checked value or its default and never fails; a failed write is ignored.

import { path_name } from '../format/file_name';
import type { AmplitudeType, ChartDisplayMode, LanguageCode, ThemeMode } from '../types/measurement';

export const KEYS = {
  themeMode: 'korvane.themeMode',
  language: 'korvane.language',
  displayAmplitudeType: 'korvane.displayAmplitudeType',
  logAmplitudeEnabled: 'korvane.logAmplitudeEnabled',
  chartDisplayModes: 'korvane.chartDisplayModes',
  channelColors: 'korvane.channelColors',
  recentFiles: 'korvane.recentFiles',
} as const;

export interface ChartDisplayModes {
  time: ChartDisplayMode;
  spectrum: ChartDisplayMode;
  auxiliary: ChartDisplayMode;
}

export interface RecentFileEntry {
  path: string;
  name: string;
  openedAt: number;
}

/** The storage the page uses; tests give their own. */
export interface TextStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function page_storage(): TextStorage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function read_text(storage: TextStorage | null, key: string): string | null {
  try {
    return storage ? storage.getItem(key) : null;
  } catch {
    return null;
  }
}

export function write_text(storage: TextStorage | null, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // no persistence: the page keeps working with its state
  }
}

function parse_json(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function is_object(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export function load_theme_mode(s: TextStorage | null): ThemeMode {
  const v = read_text(s, KEYS.themeMode);
  return v === 'light' || v === 'dark' || v === 'system' ? v : 'system';
}

export function load_language(s: TextStorage | null, codes: readonly string[]): LanguageCode {
  const v = read_text(s, KEYS.language);
  return v !== null && codes.includes(v) ? (v as LanguageCode) : 'bg';
}

export function load_display_amplitude_type(s: TextStorage | null): AmplitudeType {
  const v = read_text(s, KEYS.displayAmplitudeType);
  return v === 'Peak' || v === 'RMS' ? v : 'RMS';
}

export function load_log_amplitude(s: TextStorage | null): boolean {
  return read_text(s, KEYS.logAmplitudeEnabled) === 'true';
}

export function load_chart_display_modes(s: TextStorage | null): ChartDisplayModes {
  const stored = parse_json(read_text(s, KEYS.chartDisplayModes));
  const modes: ChartDisplayModes = { time: 'overlay', spectrum: 'overlay', auxiliary: 'overlay' };
  if (!is_object(stored)) return modes;
  for (const key of ['time', 'spectrum', 'auxiliary'] as const) {
    const v = stored[key];
    if (v === 'overlay' || v === 'stacked') modes[key] = v;
  }
  return modes;
}

const COLOUR = /^#[0-9a-fA-F]{6}$/;

export function load_channel_colors(s: TextStorage | null): Record<string, string> {
  const stored = parse_json(read_text(s, KEYS.channelColors));
  const colours: Record<string, string> = {};
  if (!is_object(stored)) return colours;
  for (const [key, value] of Object.entries(stored)) {
    if (typeof value === 'string' && COLOUR.test(value)) colours[key] = value;
  }
  return colours;
}

export const RECENT_FILES_LIMIT = 10;

export function load_recent_files(s: TextStorage | null): RecentFileEntry[] {
  const stored = parse_json(read_text(s, KEYS.recentFiles));
  if (!Array.isArray(stored)) return [];
  return stored
    .filter(
      (e): e is RecentFileEntry =>
        is_object(e) && typeof e.path === 'string' && typeof e.name === 'string' && typeof e.openedAt === 'number',
    )
    .map((e) => ({ path: e.path, name: e.name, openedAt: e.openedAt }))
    .slice(0, RECENT_FILES_LIMIT);
}

export function store_recent_files(s: TextStorage | null, files: readonly RecentFileEntry[]): void {
  write_text(s, KEYS.recentFiles, JSON.stringify(files.slice(0, RECENT_FILES_LIMIT)));
}

/** The list after a successful open of `path`: newest first, no duplicate path, at most 10. */
export function add_recent_file(files: readonly RecentFileEntry[], path: string, now: number): RecentFileEntry[] {
  const entry = { path, name: path_name(path), openedAt: now };
  return [entry, ...files.filter((f) => f.path !== path)].slice(0, RECENT_FILES_LIMIT);
}
