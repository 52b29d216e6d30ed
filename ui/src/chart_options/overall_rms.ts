// The overall RMS of a channel shown in the chart header: the stored value when the file has one,
// else computed from the spectrum lines (Hanning-corrected) or from the waveform samples.

import type { MeasurementChannel } from '../types/measurement';

function non_negative(value: unknown): number | null {
  let n = NaN;
  if (typeof value === 'number') n = value;
  else if (typeof value === 'string' && value.trim() !== '') n = Number(value.replace(',', '.'));
  return Number.isFinite(n) && n >= 0 ? n : null;
}

export function overall_rms(channel: MeasurementChannel): number | null {
  const stored = non_negative(channel.storedRms);
  if (stored !== null) return stored;
  const fromMetadata = non_negative(channel.metadata?.storedRms);
  if (fromMetadata !== null) return fromMetadata;

  if (channel.dataType === 'spectrum' && (channel.amplitudeType === 'Peak' || channel.amplitudeType === 'RMS')) {
    const scale = channel.amplitudeType === 'Peak' ? 1 / Math.SQRT2 : 1;
    const n = Math.min(channel.x.length, channel.y.length);
    let sum = 0;
    let counted = 0;
    for (let i = 0; i < n; i++) {
      const x = channel.x[i];
      const y = channel.y[i];
      if (x == null || y == null || !Number.isFinite(x) || !Number.isFinite(y) || Math.abs(x) < 1e-12) continue;
      const a = Math.abs(y) * scale;
      sum += a * a;
      counted++;
    }
    if (counted === 0) return null;
    const window = (channel.metadata?.window ?? '').toLowerCase();
    const divisor = window === 'hanning' || window === 'hann' ? 1.5 : 1;
    return Math.sqrt(sum / divisor);
  }

  if (channel.dataType === 'time') {
    let sum = 0;
    let counted = 0;
    for (const y of channel.y) {
      if (y == null || !Number.isFinite(y)) continue;
      sum += y * y;
      counted++;
    }
    return counted === 0 ? null : Math.sqrt(sum / counted);
  }
  return null;
}
