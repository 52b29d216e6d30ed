// The view settings that all charts of the open measurement share, as one record: loaded once
// (the persisted ones from local storage), changed by patches, and the persisted ones written at
// start and whenever they change. A patch names only what changes; the per-group maps and the
// channel colours take the entries it names and keep the others.

import { useCallback, useEffect, useRef, useState } from 'react';
import type {
  AmplitudeType,
  ChartDisplayMode,
  ChartGroupKey,
  CursorMode,
  SpectrumXAxisUnit,
} from '../types/measurement';
import {
  KEYS,
  load_channel_colors,
  load_chart_display_modes,
  load_display_amplitude_type,
  load_log_amplitude,
  type ChartDisplayModes,
  type TextStorage,
  write_text,
} from '../settings/storage';

/** The chart groups that keep their own display mode, synchronisation and visible channels. */
export type StoredGroup = 'time' | 'spectrum' | 'auxiliary';
export type GroupMap<T> = Record<StoredGroup, T>;

export interface ViewSettings {
  displayAmplitudeType: AmplitudeType;
  logAmplitude: boolean;
  displayModes: ChartDisplayModes;
  channelColors: Record<string, string>;
  xUnit: SpectrumXAxisUnit;
  cursorModes: Record<ChartGroupKey, CursorMode>;
  cursorSync: GroupMap<boolean>;
  visibleIds: GroupMap<string[]>;
  /** The running-speed row shown; it also switches the harmonic markers of the spectrum charts on. */
  rotationControls: boolean;
  harmonicCount: number;
}

export interface ViewSettingsPatch {
  displayAmplitudeType?: AmplitudeType;
  logAmplitude?: boolean;
  displayModes?: Partial<Record<StoredGroup, ChartDisplayMode>>;
  channelColors?: Record<string, string>;
  xUnit?: SpectrumXAxisUnit;
  cursorModes?: Partial<Record<ChartGroupKey, CursorMode>>;
  cursorSync?: Partial<GroupMap<boolean>>;
  visibleIds?: Partial<GroupMap<string[]>>;
  rotationControls?: boolean;
  harmonicCount?: number;
}

export function load_view_settings(storage: TextStorage | null): ViewSettings {
  return {
    displayAmplitudeType: load_display_amplitude_type(storage),
    logAmplitude: load_log_amplitude(storage),
    displayModes: load_chart_display_modes(storage),
    channelColors: load_channel_colors(storage),
    xUnit: 'Hz',
    cursorModes: { time: 'peak', spectrum: 'peak', auxiliary: 'peak', analysis: 'peak' },
    cursorSync: { time: false, spectrum: false, auxiliary: false },
    visibleIds: { time: [], spectrum: [], auxiliary: [] },
    rotationControls: false,
    harmonicCount: 10,
  };
}

const MAPS = ['displayModes', 'channelColors', 'cursorModes', 'cursorSync', 'visibleIds'] as const;

function same_list(a: unknown, b: unknown): boolean {
  return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((v, i) => v === b[i]);
}

/** The settings after a patch; the same record (and the same maps) where nothing changes. */
export function patch_view_settings(settings: ViewSettings, patch: ViewSettingsPatch): ViewSettings {
  let next: ViewSettings | null = null;
  const put = <K extends keyof ViewSettings>(key: K, value: ViewSettings[K]) => {
    next ??= { ...settings };
    next[key] = value;
  };
  for (const key of Object.keys(patch) as (keyof ViewSettingsPatch)[]) {
    const value = patch[key];
    if (value === undefined) continue;
    if ((MAPS as readonly string[]).includes(key)) {
      const current = settings[key] as unknown as Record<string, unknown>;
      const changed = Object.entries(value as Record<string, unknown>).filter(
        ([k, v]) => v !== undefined && v !== current[k] && !same_list(v, current[k]),
      );
      if (changed.length > 0) put(key, { ...current, ...Object.fromEntries(changed) } as never);
    } else if (value !== settings[key]) {
      put(key, value as never);
    }
  }
  return next ?? settings;
}

/** The local-storage writes for a change from `previous` (none at start) to `next`. */
export function settings_writes(previous: ViewSettings | null, next: ViewSettings): [string, string][] {
  const writes: [string, string][] = [];
  const changed = (key: keyof ViewSettings) => previous === null || previous[key] !== next[key];
  if (changed('displayAmplitudeType')) writes.push([KEYS.displayAmplitudeType, next.displayAmplitudeType]);
  if (changed('logAmplitude')) writes.push([KEYS.logAmplitudeEnabled, next.logAmplitude ? 'true' : 'false']);
  if (changed('displayModes')) writes.push([KEYS.chartDisplayModes, JSON.stringify(next.displayModes)]);
  if (changed('channelColors')) writes.push([KEYS.channelColors, JSON.stringify(next.channelColors)]);
  return writes;
}

/** The patch that stores `value` for a chart group, or nothing for a group without its own entry. */
export function group_patch<K extends 'displayModes' | 'cursorSync' | 'visibleIds'>(
  key: K,
  group: ChartGroupKey,
  value: NonNullable<ViewSettingsPatch[K]>[StoredGroup],
): ViewSettingsPatch {
  return group === 'analysis' ? {} : { [key]: { [group]: value } };
}

/** A patch, or the patch for the settings as they are when it applies (a switch, say). */
export type SettingsChange = ViewSettingsPatch | ((settings: ViewSettings) => ViewSettingsPatch);

/** The settings as page state: the record and its patch operation (stable for the page's life). */
export function useViewSettings(storage: TextStorage | null): [ViewSettings, (change: SettingsChange) => void] {
  const [settings, setSettings] = useState(() => load_view_settings(storage));
  const written = useRef<ViewSettings | null>(null);
  useEffect(() => {
    for (const [key, text] of settings_writes(written.current, settings)) write_text(storage, key, text);
    written.current = settings;
  }, [settings, storage]);
  const patch = useCallback(
    (c: SettingsChange) => setSettings((s) => patch_view_settings(s, typeof c === 'function' ? c(s) : c)),
    [],
  );
  return [settings, patch];
}
