// The ASA calls of the recorder view: the presentation job (request checks, progress channel,
// payload version check) and the averaged spectra, their records, and the ordering of the
// results table.

import { backend, Channel, type InvokeCommand, type ProgressChannel } from '../../app/backend';
import { asa_request_keys } from '../../recorder/asa_request';
import type {
  AsaChannelSpectra,
  AsaPresentation,
  AsaPresentationGroup,
  AsaProgress,
  AsaRequest,
} from '../../types/asa';
import { ASA_TEXTS as T } from '../../recorder/recorder_texts';

export interface AsaGroupSelection {
  channelIndex: number;
  group: AsaPresentationGroup;
  frequenciesHz: (number | null)[];
}

export type Invoke = InvokeCommand;
export type { ProgressChannel };
export type MakeChannel = (onMessage: (message: unknown) => void) => ProgressChannel;

const default_invoke: Invoke = (command, args) => backend().invoke(command, args);
const default_channel: MakeChannel = (onMessage) => new Channel(onMessage);

const whole = (v: number) => Number.isSafeInteger(v);

export function check_asa_request(r: AsaRequest): void {
  if (!r.filePath) throw new Error(T.missingPath);
  if (
    !whole(r.blockFrames) ||
    r.blockFrames < 4 ||
    !whole(r.stepFrames) ||
    r.stepFrames < 1 ||
    r.stepFrames > r.blockFrames
  ) {
    throw new Error(T.invalidFrames);
  }
  for (const v of [r.bandLowHz, r.bandHighHz, r.integrationFloorHz]) {
    if (!Number.isFinite(v) || v < 0) throw new Error(T.invalidFrequency);
  }
}

export async function request_asa_presentation(
  request: AsaRequest,
  jobId: string,
  onProgress: (message: AsaProgress) => void,
  invoke: Invoke = default_invoke,
  makeChannel: MakeChannel = default_channel,
): Promise<AsaPresentation> {
  check_asa_request(request);
  const channel = makeChannel((m) => onProgress(m as AsaProgress));
  let reply: AsaPresentation;
  try {
    reply = await invoke('recorder_read_asa_presentation', { ...asa_request_keys(request), jobId, progress: channel });
  } finally {
    channel.close();
  }
  if (!reply || reply.schemaVersion !== '1.0' || reply.algorithmVersion !== '6.2B' || !Array.isArray(reply.channels)) {
    throw new Error(T.unsupportedPayload);
  }
  return reply;
}

export const cancel_asa = (jobId: string, invoke: Invoke = default_invoke): Promise<void> =>
  invoke('recorder_cancel_asa', { jobId }).then(() => undefined);

function valid_spectra(e: AsaChannelSpectra): boolean {
  const n = Array.isArray(e?.frequenciesHz) ? e.frequenciesHz.length : 0;
  return (
    whole(e.channelIndex) &&
    n > 0 &&
    Array.isArray(e.linearAverage) &&
    e.linearAverage.length === n &&
    Array.isArray(e.peakHold) &&
    e.peakHold.length === n &&
    Number.isFinite(e.frequencyResolutionHz) &&
    e.frequencyResolutionHz > 0 &&
    whole(e.blockCount) &&
    e.blockCount >= 1
  );
}

export async function fetch_asa_spectra(
  request: AsaRequest,
  invoke: Invoke = default_invoke,
): Promise<AsaChannelSpectra[]> {
  const reply = await invoke('recorder_read_asa_spectra', asa_request_keys(request));
  if (!Array.isArray(reply) || reply.length === 0) throw new Error(T.noSpectra);
  if (!reply.every(valid_spectra)) throw new Error(T.invalidSpectra);
  return reply;
}

export interface AsaRow {
  kind: 'independent' | 'related';
  group: AsaPresentationGroup;
}

export type AsaSortColumn = 'referenceFrequencyHz' | 'groupEnergyPercent';
export type AsaSort = { column: AsaSortColumn; direction: 'asc' | 'desc' } | null;

// A stable sort by the column; values that are not finite numbers go last in both directions.
export function sort_asa_rows(rows: readonly AsaRow[], sort: AsaSort): AsaRow[] {
  if (!sort) return rows.slice();
  const sign = sort.direction === 'asc' ? 1 : -1;
  const value = (r: AsaRow) => {
    const v = r.group[sort.column];
    return typeof v === 'number' && Number.isFinite(v) ? v : null;
  };
  return rows
    .map((row, index) => ({ row, index, v: value(row) }))
    .sort((a, b) => {
      if (a.v === null || b.v === null) return a.v === b.v ? a.index - b.index : a.v === null ? 1 : -1;
      return a.v === b.v ? a.index - b.index : sign * (a.v - b.v);
    })
    .map((x) => x.row);
}

// Column heading presses: none → ascending → descending → none; another column starts ascending.
export function next_sort(sort: AsaSort, column: AsaSortColumn): AsaSort {
  if (!sort || sort.column !== column) return { column, direction: 'asc' };
  return sort.direction === 'asc' ? { column, direction: 'desc' } : null;
}
