// The quantity a run-up/coast-down measures, as the circle fit takes it: named by the
// measurement's parameter, else by the recorder's integrator mode.

import type { RucdMeasurement } from '../../types/measurement';
import type { ResonanceQuantity } from './types';

export function rucd_quantity(m: RucdMeasurement): ResonanceQuantity | null {
  const parameter = (m.parameter ?? '').toLowerCase();
  if (parameter.includes('displacement')) return 'displacement';
  if (parameter.includes('velocity')) return 'velocity';
  if (parameter.includes('acceleration')) return 'acceleration';
  switch (m.wavMetadata?.integratorMode) {
    case 0:
      return 'acceleration';
    case 1:
      return 'velocity';
    case 2:
      return 'displacement';
    default:
      return null;
  }
}
