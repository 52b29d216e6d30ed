// Fixtures of the measurement chart's tests, written by code: a model's inputs (three short
// spectra, overlaid, with the peak cursor), and a long spectrum with one-line spikes.

import bg from '../locales/bg';
import type { MeasurementChannel } from '../types/measurement';
import type { ChartModelInput } from './chart_model';
import { cursor_conditions } from './cursor/cursor_conditions';

export const spectrum = (id: string, name: string): MeasurementChannel => ({
  id,
  name,
  dataType: 'spectrum',
  x: [0, 10, 20, 30],
  y: [4, 1, 3, 1],
  xUnit: 'Hz',
  yUnit: 'mm/s',
  amplitudeType: 'Peak',
});

const noop = () => {};
const NO_MARKERS: ChartModelInput['identifiedPeakMarkers'] = [];

export function input(over: Partial<ChartModelInput>): ChartModelInput {
  return {
    t: bg,
    theme: 'light',
    channels: [spectrum('a', 'A (ch1)'), spectrum('b', '<b>B</b> (ch2)'), spectrum('c', 'C (ch3)')],
    visibleIds: ['a', 'b', 'c'],
    displayMode: 'overlay',
    displayAmplitudeType: 'Peak',
    logAmplitude: false,
    unit: 'Hz',
    ordersReferenceHz: 10,
    rotationFrequencyHz: 10,
    rotationStatus: 'entered',
    harmonicCount: 10,
    harmonicMarkersEnabled: true,
    colourPreferences: {},
    boxHeight: 436,
    boxWidth: 0,
    xWindow: { start: 0, end: 100 },
    cursor: cursor_conditions({
      mode: 'peak',
      spectrumChart: true,
      displayMode: 'overlay',
      visibleCount: 3,
      synchronizationEnabled: false,
    }),
    relativeReference: null,
    identifiedPeakMarkers: NO_MARKERS,
    onCopy: noop,
    onSave: noop,
    ...over,
  };
}

/** Lines of the long spectrum: 0.01 Hz apart, 0 … 999.99 Hz. */
export const LONG_LINES = 100_000;
/** Its one-line spikes, line → amplitude; every other line is 1. */
export const LONG_SPIKES: ReadonlyMap<number, number> = new Map([
  [12_345, 9],
  [60_001, 5],
]);

/** The long spectrum, stored as RMS (line `i` at i / 100 Hz). */
export const long_spectrum = (): MeasurementChannel => ({
  id: 'L',
  name: 'Long (ch1)',
  dataType: 'spectrum',
  x: Array.from({ length: LONG_LINES }, (_, i) => i / 100),
  y: Array.from({ length: LONG_LINES }, (_, i) => LONG_SPIKES.get(i) ?? 1),
  xUnit: 'Hz',
  yUnit: 'mm/s',
  amplitudeType: 'RMS',
});

const LONG_CHANNELS = [long_spectrum()];
const LONG_CURSOR = cursor_conditions({
  mode: 'peak',
  spectrumChart: true,
  displayMode: 'overlay',
  visibleCount: 1,
  synchronizationEnabled: false,
});

/** The model's inputs on screen for the long spectrum alone (the same channels each time), all of it in view. */
export const long_input = (over: Partial<ChartModelInput> = {}): ChartModelInput =>
  input({
    channels: LONG_CHANNELS,
    visibleIds: ['L'],
    cursor: LONG_CURSOR,
    xInView: [],
    ...over,
  });
