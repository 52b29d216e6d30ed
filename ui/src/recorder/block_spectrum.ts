// The spectrum of one recording block with the view's settings, as the spectrum pane and the
// waterfall slices compute it: the source quantity from the channel's measure mode, the envelope
// band limited by the file's filters, Fs / 2 and (for velocity from acceleration) the
// integration floor, and the integration floor never below the file's high-pass filter.

import {
  compute_block_spectrum,
  compute_envelope_spectrum,
  quantity_from_measure_mode,
  type BlockSpectrum,
  type Quantity,
  type SpectrumType,
} from './spectrum';

export interface BlockSpectrumSettings {
  quantity: Quantity;
  spectrumType: SpectrumType;
  envelopeQuantity: 'A' | 'V';
  envelopeHpf: number;
  envelopeLpf: number;
  envelopeFmax: number;
  integrationFloor: number;
}

export function envelope_band(args: {
  hpf: number;
  lpf: number;
  fs: number;
  samples: number;
  highPass: number;
  lowPass: number;
  integrationFloor: number;
  integrates: boolean;
}): { low: number; high: number } {
  const low = Math.max(args.hpf, args.fs / args.samples, args.highPass, args.integrates ? args.integrationFloor : 0);
  const high = Math.min(args.lpf, args.fs / 2, args.lowPass > 0 ? args.lowPass : args.fs / 2);
  return { low, high };
}

// Throws an Error with the spectrum functions' messages, or `unsupportedMessage` for a measure
// mode without a quantity.
export function spectrum_of_block(
  channel: { measureModeLabel: string; samples: number[] },
  fs: number,
  metadata: { highPassHz: number; lowPassHz: number },
  s: BlockSpectrumSettings,
  unsupportedMessage: string,
): { spectrum: BlockSpectrum; source: Quantity } {
  const source = quantity_from_measure_mode(channel.measureModeLabel);
  if (!source) throw new Error(unsupportedMessage);
  const highPass = metadata.highPassHz || 0;
  if (s.spectrumType === 'envelope') {
    const { low, high } = envelope_band({
      hpf: s.envelopeHpf,
      lpf: s.envelopeLpf,
      fs,
      samples: channel.samples.length,
      highPass,
      lowPass: metadata.lowPassHz,
      integrationFloor: s.integrationFloor,
      integrates: s.envelopeQuantity === 'V' && source === 'A',
    });
    return {
      spectrum: compute_envelope_spectrum(channel.samples, fs, source, s.envelopeQuantity, low, high, s.envelopeFmax),
      source,
    };
  }
  const spectrum = compute_block_spectrum(
    channel.samples,
    fs,
    source,
    s.quantity,
    s.spectrumType,
    Math.max(s.integrationFloor, highPass),
    metadata.lowPassHz,
  );
  return { spectrum, source };
}
