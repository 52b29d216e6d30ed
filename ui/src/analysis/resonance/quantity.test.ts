import { describe, expect, it } from 'vitest';
import type { RucdMeasurement } from '../../types/measurement';
import { rucd_quantity } from './quantity';

describe('measured quantity', () => {
  const m = (parameter: string, integratorMode?: number | null): RucdMeasurement => ({
    rpm: [],
    channels: [],
    amplitudeType: 'Peak',
    parameter,
    unit: '',
    wavMetadata: integratorMode === undefined ? null : { integratorMode },
  });

  it.each([
    [m('Displacement'), 'displacement'],
    [m('Peak velocity (RMS)', 0), 'velocity'],
    [m('ACCELERATION'), 'acceleration'],
    [m('Unknown', 0), 'acceleration'],
    [m('Unknown', 1), 'velocity'],
    [m('Unknown', 2), 'displacement'],
    [m('Unknown', 5), null],
    [m('Unknown'), null],
  ])('quantity %#', (measurement, want) => expect(rucd_quantity(measurement)).toBe(want));
});
