// The comparison of spectra: the records the back end lists and fetches, the spectrum rows of a
// file, ticking with its quantity/unit compatibility rule, the order of files, labels and the
// colours handed to spectra.

import type { TextPart } from '../format/file_text';
import type { ResolvedTheme } from '../types/measurement';
import type { ComparisonChannelInfo, ComparisonFileMetadata } from '../types/comparison';

export interface ComparisonSpectrumRow {
  spectrumId: string;
  filePath: string;
  channelId: string;
  channelName: string | null;
  quantity: string | null;
  unit: string | null;
}

export interface LoadedComparisonSpectrum extends ComparisonSpectrumRow {
  fileName: string;
  fmax: number | null;
  df: number | null;
  points: [number, number][];
}

export interface ComparisonConstraint {
  referenceSpectrumId: string | null;
  quantity: string | null;
  unit: string | null;
}

/** A frequency window of the 2D chart in Hz. */
export interface ComparisonZoom {
  startValue: number;
  endValue: number;
}

/**
 * The comparison key of a file: separators as one "\", letter case kept (file names that differ
 * only in case name different files).
 */
export function normalize_comparison_path(path: string): string {
  return path.replace(/\//g, '\\').replace(/\\+/g, '\\');
}

export function comparison_spectrum_id(filePath: string, channelId: string): string {
  return JSON.stringify([normalize_comparison_path(filePath), channelId]);
}

function trimmed_or_null(text: string | null | undefined): string | null {
  if (typeof text !== 'string') return null;
  const t = text.trim();
  return t === '' ? null : t;
}

export function comparison_spectrum_rows(file: ComparisonFileMetadata): ComparisonSpectrumRow[] {
  return file.channels
    .filter((c) => c.hasSpectrum === true)
    .map((c) => ({
      spectrumId: comparison_spectrum_id(file.path, c.id),
      filePath: file.path,
      channelId: c.id,
      channelName: trimmed_or_null(c.name),
      quantity: trimmed_or_null(c.quantity),
      unit: trimmed_or_null(c.unit),
    }));
}

/** The only spectrum row of a file whose one spectrum has no name: ticked on the file row. */
export function file_level_spectrum_row(file: ComparisonFileMetadata): ComparisonSpectrumRow | null {
  const rows = comparison_spectrum_rows(file);
  return rows.length === 1 && rows[0].channelName === null ? rows[0] : null;
}

export function named_spectrum_channels(file: ComparisonFileMetadata): ComparisonChannelInfo[] {
  return file.channels.filter((c) => c.hasSpectrum === true && trimmed_or_null(c.name) !== null);
}

export function spectrum_row_map(files: readonly ComparisonFileMetadata[]): Map<string, ComparisonSpectrumRow> {
  const map = new Map<string, ComparisonSpectrumRow>();
  for (const file of files) for (const row of comparison_spectrum_rows(file)) map.set(row.spectrumId, row);
  return map;
}

/** The first selected spectrum that is still listed is the reference of quantity and unit. */
export function comparison_constraint(
  files: readonly ComparisonFileMetadata[],
  selectedIds: readonly string[],
): ComparisonConstraint | null {
  if (selectedIds.length === 0) return null;
  const rows = spectrum_row_map(files);
  for (const id of selectedIds) {
    const row = rows.get(id);
    if (row) return { referenceSpectrumId: id, quantity: row.quantity, unit: row.unit };
  }
  return null;
}

export function is_spectrum_compatible(row: ComparisonSpectrumRow, constraint: ComparisonConstraint | null): boolean {
  if (!constraint || row.spectrumId === constraint.referenceSpectrumId) return true;
  if (constraint.quantity === null || constraint.unit === null || row.quantity === null || row.unit === null)
    return false;
  return row.quantity === constraint.quantity && row.unit === constraint.unit;
}

/** The selection after ticking or unticking a spectrum. */
export function toggle_selection(
  files: readonly ComparisonFileMetadata[],
  selectedIds: readonly string[],
  spectrumId: string,
  checked: boolean,
): readonly string[] {
  if (!checked) return selectedIds.includes(spectrumId) ? selectedIds.filter((id) => id !== spectrumId) : selectedIds;
  if (selectedIds.includes(spectrumId)) return selectedIds;
  const row = spectrum_row_map(files).get(spectrumId);
  if (!row || !is_spectrum_compatible(row, comparison_constraint(files, selectedIds))) return selectedIds;
  return [...selectedIds, spectrumId];
}

const DATE_TIME = /^(?:(\d{4})-(\d{2})-(\d{2})|(\d{2})\.(\d{2})\.(\d{4}))[ T](\d{2}):(\d{2}):(\d{2})/;

/** Milliseconds of a measurement time ("YYYY-MM-DD hh:mm:ss" or "DD.MM.YYYY hh:mm:ss") read as UTC. */
export function parse_comparison_date_time(text: string | null | undefined): number | null {
  if (typeof text !== 'string') return null;
  const m = DATE_TIME.exec(text.trim());
  if (!m) return null;
  const [year, month, day] = m[1] !== undefined ? [m[1], m[2], m[3]] : [m[6], m[5], m[4]];
  // Fields out of range carry over into the next larger one; years below 100 stay as written.
  const date = new Date(0);
  date.setUTCFullYear(Number(year), Number(month) - 1, Number(day));
  date.setUTCHours(Number(m[7]), Number(m[8]), Number(m[9]), 0);
  return date.getTime();
}

const nameCollator = new Intl.Collator(undefined, { sensitivity: 'base' });
const pathCollator = new Intl.Collator();

/** Files by measurement time (known times first, earliest first), then by name, then by path. */
export function sort_comparison_files(files: readonly ComparisonFileMetadata[]): ComparisonFileMetadata[] {
  const keyed = files.map((file) => ({
    file,
    time: parse_comparison_date_time(file.measurementDateTime),
    path: normalize_comparison_path(file.path),
  }));
  keyed.sort((a, b) => {
    if (a.time !== null && b.time !== null && a.time !== b.time) return a.time - b.time;
    if (a.time !== null && b.time === null) return -1;
    if (a.time === null && b.time !== null) return 1;
    return nameCollator.compare(a.file.fileName, b.file.fileName) || pathCollator.compare(a.path, b.path);
  });
  return keyed.map((k) => k.file);
}

/**
 * The list after an addition: records whose normalized path is listed already (or came earlier in
 * the addition) are dropped, the rest appended and the whole list sorted.
 */
export function merge_comparison_files(
  current: readonly ComparisonFileMetadata[],
  additions: readonly ComparisonFileMetadata[],
): ComparisonFileMetadata[] {
  const seen = new Set(current.map((f) => normalize_comparison_path(f.path)));
  const kept: ComparisonFileMetadata[] = [];
  for (const file of additions) {
    const key = normalize_comparison_path(file.path);
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(file);
  }
  return sort_comparison_files([...current, ...kept]);
}

/** Chosen paths less those already listed or chosen twice, in the order given. */
export function new_comparison_paths(current: readonly ComparisonFileMetadata[], chosen: readonly string[]): string[] {
  const seen = new Set(current.map((f) => normalize_comparison_path(f.path)));
  const kept: string[] = [];
  for (const path of chosen) {
    const key = normalize_comparison_path(path);
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(path);
  }
  return kept;
}

export function comparison_spectrum_label(item: { channelName: string | null }, fileName: string): string {
  return item.channelName === null ? fileName : `${fileName} · ${item.channelName}`;
}

/** The parts of a spectrum's label: the file name and the channel name are texts from files. */
export function comparison_label_parts(item: { channelName: string | null }, fileName: string): TextPart[] {
  return item.channelName === null ? [{ file: fileName }] : [{ file: fileName }, ' · ', { file: item.channelName }];
}

/** The parts of a channel row: its name and, when stored, " @ " and its overall RMS with the unit. */
export function channel_row_parts(channel: ComparisonChannelInfo): TextPart[] {
  const name = trimmed_or_null(channel.name) ?? '';
  const rms = channel.storedRms;
  if (typeof rms !== 'number' || !Number.isFinite(rms) || rms < 0) return [{ file: name }];
  const unit = trimmed_or_null(channel.unit);
  return [{ file: name }, ` @ ${rms.toFixed(rms >= 1 ? 2 : 3)}`, ...(unit ? [' ', { file: unit }] : [])];
}

export const COMPARISON_PALETTE = [
  '#5470c6',
  '#ee6666',
  '#91cc75',
  '#fac858',
  '#73c0de',
  '#3ba272',
  '#fc8452',
  '#9a60b4',
  '#ea7ccc',
  '#2f80ed',
  '#00a6a6',
  '#c76b00',
] as const;

/** The colours handed out to spectra during one appearance of the comparison view. */
export interface ComparisonColorRegistry {
  colors: Map<string, string>;
  nextIndex: number;
}

export function new_color_registry(): ComparisonColorRegistry {
  return { colors: new Map(), nextIndex: 0 };
}

export function comparison_color(registry: ComparisonColorRegistry, spectrumId: string, theme: ResolvedTheme): string {
  const known = registry.colors.get(spectrumId);
  if (known !== undefined) return known;
  const i = registry.nextIndex++;
  const colour =
    i < COMPARISON_PALETTE.length
      ? COMPARISON_PALETTE[i]
      : `hsl(${String((i * 137.508) % 360)} 68% ${theme === 'dark' ? 62 : 44}%)`;
  registry.colors.set(spectrumId, colour);
  return colour;
}
