import { expect, test } from 'vitest';
import { analysis_args_json } from './analysis_args';
import { DEFAULT_FREQUENCY_ANALYSIS_SETTINGS } from './analysis_settings';

test('the arguments written around their lists are their JSON, member for member', async () => {
  const args = {
    frequencyHz: [0, 0.5, 1],
    amplitude: [0, null, 0.25],
    referenceFrequencyHz: 1796.5 / 60,
    rotationStatus: 'entered',
    settings: DEFAULT_FREQUENCY_ANALYSIS_SETTINGS,
  };
  expect(new TextDecoder().decode(await analysis_args_json(args))).toBe(JSON.stringify(args));
});
