// What a chart reads from a channel's name and records: the channel number of a name
// ("Vibration (ch 2)" → 2), the short label, the colour key and colour, the chart title,
// the frequency resolution, and whether a set of channels makes a spectrum or time-like chart.
// The chart titles are English in both languages.

import type { TextPart } from '../format/file_text';
import { file_stem } from '../format/file_name';
import type { MeasurementChannel, ResolvedTheme } from '../types/measurement';

export const PALETTES: Record<ResolvedTheme, readonly string[]> = {
  light: ['#5070dd', '#b6d634', '#505372', '#ff994d', '#0ca8df', '#ffd10a', '#fb628b', '#785db0', '#3fbe95'],
  dark: ['#6f8cf0', '#b6d634', '#8b90b8', '#ff994d', '#0ca8df', '#ffd10a', '#fb628b', '#a58bda', '#3fbe95'],
};

export interface ChannelNumber {
  value: number;
  /** The digits as the name writes them. */
  digits: string;
  /** The bracketed part that named it, when it came from one. */
  bracketed?: string;
}

const BRACKETED = /\(\s*ch\s*(\d+)\s*\)/giu;
const WORD = /(?<![\p{L}\p{N}_])ch\s*(\d+)(?![\p{L}\p{N}_])/giu;

export function channel_number(name: string | null | undefined): ChannelNumber | null {
  if (!name) return null;
  for (const m of name.matchAll(BRACKETED)) {
    const value = Number.parseInt(m[1], 10);
    if (value > 0) return { value, digits: m[1], bracketed: m[0] };
  }
  for (const m of name.matchAll(WORD)) {
    const value = Number.parseInt(m[1], 10);
    if (value > 0) return { value, digits: m[1] };
  }
  return null;
}

export function short_label(name: string): string {
  const n = channel_number(name);
  return n ? `ch${n.digits}` : name;
}

/** `place` is the 0-based place of the channel among the chart's available channels. */
export function colour_key(name: string, place: number): string {
  const n = channel_number(name);
  return n ? `channel:${n.value}` : `position:${place + 1}`;
}

export function channel_colour(
  name: string,
  place: number,
  preferences: Record<string, string>,
  theme: ResolvedTheme,
): string {
  const stored = preferences[colour_key(name, place)];
  if (stored) return stored;
  const palette = PALETTES[theme];
  return palette[place % palette.length];
}

export function is_spectrum_chart(channels: readonly MeasurementChannel[]): boolean {
  return channels.length > 0 && channels.every((c) => c.dataType === 'spectrum');
}

export function is_time_like(main: MeasurementChannel): boolean {
  return main.dataType === 'time' || main.dataType === 'rpm' || main.dataType === 'tachometer';
}

export function chart_title(main: MeasurementChannel, spectrumChart: boolean): string {
  if (main.dataType === 'spectrum') {
    let title = 'Spectrum';
    if (spectrumChart && is_envelope(main)) title += ' · Envelope';
    return title;
  }
  if (main.dataType === 'time') return 'Waveform';
  const n = channel_number(main.name);
  let name = main.name;
  if (n?.bracketed) name = name.replace(n.bracketed, '');
  return name.trim();
}

function is_envelope(channel: MeasurementChannel): boolean {
  const md = channel.metadata ?? {};
  const kind = md.spectrumType ?? md.amplitudeMode;
  return typeof kind === 'string' && kind.trim().toLowerCase().startsWith('e');
}

function positive_number(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n > 0 ? n : null;
}

export function frequency_resolution(channel: MeasurementChannel): number | null {
  const stored = positive_number(channel.metadata?.dF);
  if (stored !== null) return stored;
  const x = channel.x;
  for (let i = 1; i < x.length; i++) {
    const a = x[i - 1];
    const b = x[i];
    if (a == null || b == null) continue;
    const d = b - a;
    if (Number.isFinite(d) && d > 0) return d;
  }
  return null;
}

export function source_line(fileName: string, measurementTime?: string | null): TextPart[] {
  const base = file_stem(fileName);
  return measurementTime ? [{ file: base }, ' | ', { file: measurementTime }] : [{ file: base }];
}
