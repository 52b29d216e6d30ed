// The chart groups of an open measurement: time waveforms, spectra and auxiliary channels
// (for example RPM trends), or the one spectrum under frequency analysis.

import type { ChartGroupKey, MeasurementChannel } from '../types/measurement';

export interface ChartGroup {
  key: ChartGroupKey;
  channels: MeasurementChannel[];
}

function group_of(channel: MeasurementChannel): 'time' | 'spectrum' | 'auxiliary' {
  if (channel.dataType === 'spectrum') return 'spectrum';
  if (channel.dataType === 'time') return 'time';
  return 'auxiliary';
}

export function chart_groups(
  channels: readonly MeasurementChannel[],
  analysisOpen: boolean,
  analysisChannelId: string,
): ChartGroup[] {
  if (analysisOpen) {
    const spectra = channels.filter((c) => c.dataType === 'spectrum');
    const chosen = spectra.find((c) => c.id === analysisChannelId) ?? spectra[0];
    return chosen ? [{ key: 'analysis', channels: [chosen] }] : [];
  }
  const groups: ChartGroup[] = [];
  for (const key of ['time', 'spectrum', 'auxiliary'] as const) {
    const members = channels.filter((c) => group_of(c) === key);
    if (members.length > 0) groups.push({ key, channels: members });
  }
  return groups;
}

/** A view's visible ids: the stored list filtered to the group, or the whole group when that leaves none. */
export function visible_ids_for(group: ChartGroup, stored: readonly string[]): string[] {
  const ids = group.channels.map((c) => c.id);
  const kept = stored.filter((id) => ids.includes(id));
  return kept.length > 0 ? kept : ids;
}

/** Every channel of each group: the visible lists whenever the measurement is set or cleared. */
export function all_visible_ids(
  channels: readonly MeasurementChannel[],
): Record<'time' | 'spectrum' | 'auxiliary', string[]> {
  const ids: Record<'time' | 'spectrum' | 'auxiliary', string[]> = { time: [], spectrum: [], auxiliary: [] };
  for (const c of channels) ids[group_of(c)].push(c.id);
  return ids;
}
