// Which reading command opens a file (its kind, by the lower-case extension of its last path
// component), and the conversion of a plain CSV spectrum into a one-channel measurement.

import type { Measurement } from '../types/measurement';
import type { SpectrumColumns } from '../format/spectrum_reply';
import { file_extension, path_name } from '../format/file_name';
import { file_kind, type FileRoute } from '../format/file_kinds';

export type OpenRoute =
  | { kind: 'rucd' }
  | { kind: 'rucd-or-csv' }
  | { kind: 'measurement'; command: Exclude<FileRoute, 'rucd' | 'rucd-or-csv'> }
  | { kind: 'unsupported'; extension: string };

export function open_route(path: string): OpenRoute {
  const extension = file_extension(path);
  const route = file_kind(extension)?.route;
  if (route === undefined) return { kind: 'unsupported', extension };
  if (route === 'rucd' || route === 'rucd-or-csv') return { kind: route };
  return { kind: 'measurement', command: route };
}

/** The one-channel measurement of a plain spectrum's lists (which it takes as its own). */
export function csv_measurement(path: string, spectrum: SpectrumColumns): Measurement {
  const x = spectrum.frequency;
  const y = spectrum.amplitude;
  const zero = x.findIndex((f) => Math.abs(f ?? 0) <= 1e-12);
  if (zero >= 0) {
    y[zero] = 0;
  } else if (x.length > 0) {
    x.unshift(0);
    y.unshift(0);
  }
  return {
    fileName: path_name(path),
    format: 'csv',
    channels: [
      {
        id: 'ch1',
        name: 'Channel 1',
        dataType: 'spectrum',
        x,
        y,
        xUnit: 'Hz',
        yUnit: '',
        amplitudeType: 'Peak',
        description: 'CSV spectrum',
      },
    ],
  };
}

/** The measurement time of the file metadata, DD.MM.YYYY hh:mm:ss when written as an ISO date. */
export function measurement_time_text(metadata: Record<string, string> | null | undefined): string | null {
  const raw = metadata?.measurementTime;
  if (typeof raw !== 'string') return null;
  const text = raw.trim();
  if (text === '') return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}:\d{2}:\d{2})$/.exec(text);
  return m ? `${m[3]}.${m[2]}.${m[1]} ${m[4]}` : text;
}
