import { describe, expect, it } from 'vitest';
import type { MeasurementChannel } from '../types/measurement';
import { convert_points } from './points';
import { overall_rms } from './overall_rms';
import { stacked_areas } from './layout';
import { reading_for_channel, readings_text } from './readings';

const spectrum = (over: Partial<MeasurementChannel>): MeasurementChannel => ({
  id: 's',
  name: 's',
  dataType: 'spectrum',
  x: [0, 10, 50],
  y: [5, 1, 2],
  amplitudeType: 'RMS',
  ...over,
});

describe('point conversion', () => {
  it.each([
    [
      'RMS→Peak',
      spectrum({}),
      'Peak',
      'Hz',
      null,
      [
        [0, 0],
        [10, Math.SQRT2],
        [50, 2 * Math.SQRT2],
      ],
    ],
    [
      'Peak→RMS',
      spectrum({ amplitudeType: 'Peak' }),
      'RMS',
      'Hz',
      null,
      [
        [0, 0],
        [10, 1 / Math.SQRT2],
        [50, Math.SQRT2],
      ],
    ],
    [
      'Peak shown as Peak',
      spectrum({ amplitudeType: 'Peak' }),
      'Peak',
      'Hz',
      null,
      [
        [0, 0],
        [10, 1],
        [50, 2],
      ],
    ],
    [
      'unknown type',
      spectrum({ amplitudeType: 'Unknown' }),
      'Peak',
      'Hz',
      null,
      [
        [0, 0],
        [10, 1],
        [50, 2],
      ],
    ],
    [
      'RPM',
      spectrum({ amplitudeType: 'Peak' }),
      'Peak',
      'RPM',
      25,
      [
        [0, 0],
        [600, 1],
        [3000, 2],
      ],
    ],
    [
      'Orders',
      spectrum({ amplitudeType: 'Peak' }),
      'Peak',
      'Orders',
      25,
      [
        [0, 0],
        [0.4, 1],
        [2, 2],
      ],
    ],
    [
      'Orders without reference',
      spectrum({ amplitudeType: 'Peak' }),
      'Peak',
      'Orders',
      null,
      [
        [0, 0],
        [10, 1],
        [50, 2],
      ],
    ],
    [
      'time as it is',
      spectrum({ dataType: 'time', y: [5, null, 2] }),
      'Peak',
      'RPM',
      25,
      [
        [0, 5],
        [10, 0],
        [50, 2],
      ],
    ],
  ] as const)('%s', (_, c, type, unit, ref, want) => {
    const got = convert_points(c, type, unit, ref);
    expect(got.x.length).toBe(want.length);
    want.forEach(([x, y], i) => {
      expect(got.x[i]).toBeCloseTo(x, 9);
      expect(got.y[i]).toBeCloseTo(y, 9);
    });
  });
});

describe('overall RMS', () => {
  it.each([
    ['stored', spectrum({ storedRms: 3.2 }), 3.2],
    ['metadata with comma', spectrum({ metadata: { storedRms: '1,5' } }), 1.5],
    ['negative stored is ignored', spectrum({ storedRms: -1, x: [0, 100], y: [9, 2], amplitudeType: 'RMS' }), 2],
    [
      'hanning peak',
      spectrum({ x: [0, 100], y: [7, 2], amplitudeType: 'Peak', metadata: { window: 'Hanning' } }),
      Math.sqrt(2 / 1.5),
    ],
    ['rms lines', spectrum({ x: [0, 1, 2], y: [1, 3, 4], amplitudeType: 'RMS' }), 5],
    ['no counted line', spectrum({ x: [0], y: [1] }), null],
    ['unknown type', spectrum({ amplitudeType: 'Unknown' }), null],
    ['waveform', spectrum({ dataType: 'time', y: [3, -3, null, NaN] }), 3],
    ['rpm', spectrum({ dataType: 'rpm' }), null],
  ] as const)('%s', (_, c, want) => {
    const got = overall_rms(c);
    if (want === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(want, 9);
  });
});

describe('stacked geometry', () => {
  it.each([
    [
      436,
      3,
      [
        [32, 102],
        [146, 102],
        [260, 102],
      ],
    ],
    [
      100,
      3,
      [
        [32, 0],
        [44, 0],
        [56, 0],
      ],
    ],
    [500, 1, [[32, 394]]],
    [500, 0, [[32, 394]]],
  ])('box %s with %s areas', (h, n, want) => {
    expect(stacked_areas(h, n).map((a) => [a.top, a.height])).toEqual(want);
  });
});

describe('readings', () => {
  const readings = [
    { channelName: 'Acc ch1', direction: 'X', velocityPeak: 1.5 },
    { channelName: 'Other', direction: 'Y', actualRpm: 1480, crestFactor: 3 },
    { channelName: 'named', direction: 'Q', velocityTrueRms: null, accelerationOverallRms: 0.25 },
  ];
  it.each([
    ['Vibration (ch 1)', 'Acc ch1'],
    ['Vibration (ch 2)', 'Other'],
    ['ch 9', null],
    ['NAMED', 'named'],
  ])('%s takes %s', (name, want) => {
    const c = spectrum({ name });
    expect(reading_for_channel(c, readings)?.channelName ?? null).toBe(want);
  });
  it('writes the present values in their order', () => {
    expect(readings_text(spectrum({ name: 'ch2' }), readings)).toBe(
      'Actual RPM: 1480.00000 rpm\nCrest Factor: 3.00000',
    );
    expect(readings_text(spectrum({ name: 'named' }), readings)).toBe('Acceleration Overall RMS: 0.25000 m/s²');
    expect(readings_text(spectrum({ name: 'ch2' }), [])).toBe('');
  });
});
