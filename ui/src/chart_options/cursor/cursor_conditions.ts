// Which cursor a chart shows, worked out from its mode, display and visible channels.

import type { ChartDisplayMode, CursorMode } from '../../types/measurement';

export interface CursorInputs {
  mode: CursorMode;
  spectrumChart: boolean;
  displayMode: ChartDisplayMode;
  visibleCount: number;
  synchronizationEnabled: boolean;
}

export interface CursorConditions {
  peakAvailable: boolean;
  peakActive: boolean;
  nearestPoint: boolean;
  free: boolean;
  synchronized: boolean;
  relativeAvailable: boolean;
  relativeActive: boolean;
  shown: boolean;
  /** Pointer drawn as a vertical line (else a crosshair). */
  verticalLine: boolean;
  /** The charting library moves the pointer itself (free and relative cursors). */
  libraryMoves: boolean;
}

export function cursor_conditions(c: CursorInputs): CursorConditions {
  const peakAvailable = c.spectrumChart && c.visibleCount >= 1;
  const peakActive = c.mode === 'peak' && peakAvailable;
  const nearestPoint = c.mode === 'normal' && c.visibleCount === 1;
  const free = c.mode === 'normal' && c.visibleCount > 1;
  const synchronized = c.synchronizationEnabled && c.displayMode === 'stacked' && c.visibleCount > 1;
  const relativeAvailable = c.spectrumChart
    ? c.visibleCount <= 1 || c.synchronizationEnabled
    : c.displayMode === 'overlay' || synchronized;
  const relativeActive = c.mode === 'relative' && relativeAvailable;
  return {
    peakAvailable,
    peakActive,
    nearestPoint,
    free,
    synchronized,
    relativeAvailable,
    relativeActive,
    shown: peakActive || c.mode === 'normal' || relativeActive,
    verticalLine: synchronized || relativeActive || free,
    libraryMoves: free || relativeActive,
  };
}

/** The mode after choosing an item of the cursor menu: choosing the current mode switches it off. */
export function next_cursor_mode(current: CursorMode, chosen: Exclude<CursorMode, 'off'>): CursorMode {
  return current === chosen ? 'off' : chosen;
}
