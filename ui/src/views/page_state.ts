// The page shell's state as one record: the mode, the open file (a measurement or a RUCD run),
// the running-speed entry, the frequency analysis and the panels shown; the one reset that a
// newly opened file makes of it (and of the view settings), and its other changes.

import type { Measurement, MeasurementChannel, RotationStatus, RucdMeasurement } from '../types/measurement';
import { ALL_PEAK_CLASSES, type FrequencyAnalysisResults, type PeakClassVisibility } from '../types/frequency_analysis';
import { all_visible_ids } from '../charts/chart_groups';
import type { ViewSettingsPatch } from '../app/view_settings';

export type PageMode = 'normal' | 'compare' | 'recorder';

export interface PageState {
  mode: PageMode;
  fileInfoOpen: boolean;
  /** A file is dragged over the window. */
  dragOver: boolean;
  /** The recording's path, kept for the recorder view across mode changes. */
  recorderPath: string;
  /** The path of the open file ("" when none). */
  filePath: string;
  /** At most one of the two is set. */
  measurement: Measurement | null;
  rucd: RucdMeasurement | null;
  /** The 1X entry, the text as typed. */
  oneXEntry: string;
  /**
   * The edits of the 1X entry, counted: each one cleared the analysis results, so each brings a
   * new analysis, also one that leaves the entry's value as it was.
   */
  oneXEdits: number;
  rotationStatus: RotationStatus;
  analysisOpen: boolean;
  analysisChannelId: string;
  analysisResults: FrequencyAnalysisResults;
  showIdentifiedPeaks: boolean;
  peakVisibility: PeakClassVisibility;
  analysisSettingsOpen: boolean;
}

const NO_RESULTS: FrequencyAnalysisResults = {};

export const INITIAL_PAGE: PageState = {
  mode: 'normal',
  fileInfoOpen: false,
  dragOver: false,
  recorderPath: '',
  filePath: '',
  measurement: null,
  rucd: null,
  oneXEntry: '',
  oneXEdits: 0,
  rotationStatus: 'entered',
  analysisOpen: false,
  analysisChannelId: '',
  analysisResults: NO_RESULTS,
  showIdentifiedPeaks: true,
  peakVisibility: ALL_PEAK_CLASSES,
  analysisSettingsOpen: false,
};

export type OpenedFile =
  | { kind: 'rucd'; path: string; rucd: RucdMeasurement }
  | { kind: 'measurement'; path: string; measurement: Measurement };

/**
 * What a successful open changes, as one patch of the page and one of the view settings: the
 * file replaces whatever was open, its analysis starts afresh, the visible channels are all
 * channels of the new file, and the page is in normal mode. A measurement also empties the 1X
 * entry (status "entered"); a RUCD run hides the running-speed row. Everything else (x unit,
 * cursor modes, display settings) is kept.
 */
export function reset_for_new_file(opened: OpenedFile): { page: Partial<PageState>; settings: ViewSettingsPatch } {
  const measurement = opened.kind === 'measurement' ? opened.measurement : null;
  const channels: MeasurementChannel[] = measurement?.channels ?? [];
  const page: Partial<PageState> = {
    mode: 'normal',
    filePath: opened.path,
    measurement,
    rucd: opened.kind === 'rucd' ? opened.rucd : null,
    analysisOpen: false,
    analysisChannelId: '',
    analysisResults: NO_RESULTS,
    ...(measurement ? { oneXEntry: '', rotationStatus: 'entered' as const } : {}),
  };
  const settings: ViewSettingsPatch = {
    visibleIds: all_visible_ids(channels),
    ...(measurement ? {} : { rotationControls: false }),
  };
  return { page, settings };
}

/** The record with the patch applied; the same record when the patch changes nothing in it. */
export function with_patch(page: PageState, patch: Partial<PageState>): PageState {
  return (Object.keys(patch) as (keyof PageState)[]).every((k) => Object.is(page[k], patch[k]))
    ? page
    : { ...page, ...patch };
}

/**
 * The compare or "Rec" button pressed: that mode, or back to normal mode from it. Comparing closes
 * the file-information panel.
 */
export function with_mode_toggled(page: PageState, mode: 'compare' | 'recorder'): PageState {
  return {
    ...page,
    mode: page.mode === mode ? 'normal' : mode,
    fileInfoOpen: mode === 'compare' ? false : page.fileInfoOpen,
  };
}

/** An edit of the 1X entry: the text as typed, no analysis results, and one more edit counted. */
export function with_one_x_entry(page: PageState, text: string): PageState {
  if (text === page.oneXEntry && page.analysisResults === NO_RESULTS) return page;
  return { ...page, oneXEntry: text, oneXEdits: page.oneXEdits + 1, analysisResults: NO_RESULTS };
}

/** New analysis results (an empty map is always the same one, so the charts see no change). */
export function with_analysis_results(page: PageState, results: FrequencyAnalysisResults): PageState {
  const next = Object.keys(results).length === 0 ? NO_RESULTS : results;
  return next === page.analysisResults ? page : { ...page, analysisResults: next };
}
