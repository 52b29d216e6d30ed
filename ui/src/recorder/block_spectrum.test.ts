import { describe, expect, it } from 'vitest';
import { envelope_band, spectrum_of_block, type BlockSpectrumSettings } from './block_spectrum';

const SETTINGS: BlockSpectrumSettings = {
  quantity: 'V',
  spectrumType: 'rms',
  envelopeQuantity: 'A',
  envelopeHpf: 500,
  envelopeLpf: 1000,
  envelopeFmax: 200,
  integrationFloor: 0,
};
const samples = Array.from({ length: 4096 }, (_, t) => Math.sin((2 * Math.PI * 100 * t) / 25600));

describe('spectrum_of_block', () => {
  it('integrates above the file high-pass when the floor setting is lower', () => {
    const { spectrum, source } = spectrum_of_block(
      { measureModeLabel: 'acceleration_m_s2', samples },
      25600,
      { highPassHz: 10, lowPassHz: 1000 },
      SETTINGS,
      'x',
    );
    expect(source).toBe('A');
    expect(spectrum.integrationFloor).toBe(10);
    expect(spectrum.points[0][0]).toBe(12.5);
    expect(spectrum.points.at(-1)![0]).toBe(1000);
  });

  it('refuses a measure mode without a quantity with the caller message', () => {
    expect(() =>
      spectrum_of_block(
        { measureModeLabel: 'envelope', samples },
        25600,
        { highPassHz: 1, lowPassHz: 0 },
        SETTINGS,
        'no spectrum',
      ),
    ).toThrow('no spectrum');
  });

  it.each([
    // hpf, lpf, file HPF, file LPF, integration floor, integrates → band
    [500, 1000, 1, 10000, 0, false, [500, 1000]],
    [500, 20000, 600, 0, 0, false, [600, 12800]],
    [500, 1000, 1, 800, 700, true, [700, 800]],
    [500, 1000, 1, 800, 700, false, [500, 800]],
    [1, 1000, 0, 0, 0, false, [6.25, 1000]],
  ])(
    'envelope band of %s–%s Hz, file %s / %s Hz, floor %s (%s)',
    (hpf, lpf, highPass, lowPass, integrationFloor, integrates, band) => {
      const { low, high } = envelope_band({
        hpf,
        lpf,
        fs: 25600,
        samples: 4096,
        highPass,
        lowPass,
        integrationFloor,
        integrates,
      });
      expect([low, high]).toEqual(band);
    },
  );
});
