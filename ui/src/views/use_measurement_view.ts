// What the open measurement's charts and its analysis take of the page record and the view
// settings: the channels and spectra, the running speed as the charts draw it (the typed 1X and
// harmonic count once typing pauses, the orders' reference) and as the analysis takes it (the 1X
// as typed, each edit counted: the analysis waits for its own pause), the identified peaks that the
// class filter lets through, the measurement time, and the view settings with the x unit back at
// Hz (the stored setting too) when orders lose their reference. The analysed channel follows the
// spectra: the first one when it is not among them.

import { useEffect, useMemo } from 'react';
import type { ChartRotation } from '../charts/MeasurementChartView';
import type { MeasurementChannel } from '../types/measurement';
import type { SignificantPeak } from '../types/frequency_analysis';
import { useSettledValue } from '../app/settled_value';
import type { SettingsChange, ViewSettings } from '../app/view_settings';
import { visible_peaks } from '../analysis/frequency/peak_display';
import { measurement_time_text } from './open_routing';
import { one_x_hz, orders_reference_hz } from './rotation';
import type { PageState } from './page_state';

export interface MeasurementView {
  channels: MeasurementChannel[];
  spectra: MeasurementChannel[];
  /** The running speed in Hz as the analysis takes it: the 1X as typed. */
  oneXHz: number | null;
  /**
   * The edits of the 1X entry: each edit cleared the analysis results, so each new count starts
   * an analysis, also of a value that is the same as before.
   */
  oneXEdits: number;
  rotation: ChartRotation;
  /** By channel id, the significant peaks of its analysis that the class filter shows. */
  identifiedPeaks: Record<string, SignificantPeak[]>;
  measurementTime: string | null;
  viewSettings: ViewSettings;
}

export function useMeasurementView(
  page: PageState,
  settings: ViewSettings,
  patchPage: (patch: Partial<PageState>) => void,
  patchSettings: (change: SettingsChange) => void,
): MeasurementView {
  const { measurement, analysisResults, analysisChannelId } = page;
  const channels = useMemo(() => measurement?.channels ?? [], [measurement]);
  const spectra = useMemo(() => channels.filter((c) => c.dataType === 'spectrum'), [channels]);
  const resolvedHz = analysisResults[analysisChannelId]?.rotation?.resolvedFrequencyHz;
  // The charts take the typed values once typing pauses.
  const chartOneXHz = one_x_hz(useSettledValue(page.oneXEntry, page.filePath));
  const harmonicCount = useSettledValue(settings.harmonicCount, page.filePath);
  const ordersHz = orders_reference_hz(resolvedHz, chartOneXHz);
  const rotation: ChartRotation = useMemo(
    () => ({
      frequencyHz: chartOneXHz,
      status: page.rotationStatus,
      ordersReferenceHz: ordersHz,
      harmonicCount,
    }),
    [chartOneXHz, page.rotationStatus, ordersHz, harmonicCount],
  );
  const identifiedPeaks = useMemo(
    () =>
      Object.fromEntries(
        Object.entries(analysisResults).map(([id, r]) => [id, visible_peaks(r.significantPeaks, page.peakVisibility)]),
      ),
    [analysisResults, page.peakVisibility],
  );

  useEffect(() => {
    if (!spectra.some((c) => c.id === analysisChannelId)) patchPage({ analysisChannelId: spectra[0]?.id ?? '' });
  }, [spectra, analysisChannelId, patchPage]);

  // Orders need a reference: without one (the entry emptied, say) the unit goes back to Hz, at
  // once for the charts of this very edit.
  const ordersLost = settings.xUnit === 'Orders' && orders_reference_hz(resolvedHz, one_x_hz(page.oneXEntry)) === null;
  useEffect(() => {
    if (ordersLost) patchSettings({ xUnit: 'Hz' });
  }, [ordersLost, patchSettings]);
  const viewSettings = useMemo(
    () => (ordersLost ? { ...settings, xUnit: 'Hz' as const } : settings),
    [ordersLost, settings],
  );

  return {
    channels,
    spectra,
    oneXHz: one_x_hz(page.oneXEntry),
    oneXEdits: page.oneXEdits,
    rotation,
    identifiedPeaks,
    measurementTime: measurement_time_text(measurement?.metadata),
    viewSettings,
  };
}
