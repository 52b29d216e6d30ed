// The instrument readings of a channel (Crystal Instruments files): which reading belongs to a
// channel and the lines of its tooltip text, which is English in both languages.

import type { MeasurementChannel, VdcReading } from '../types/measurement';
import { fixed } from '../format/number_format';
import { channel_number } from './channels';

export function reading_for_channel(channel: MeasurementChannel, readings: readonly VdcReading[]): VdcReading | null {
  const n = channel_number(channel.name);
  if (n) {
    const byNumber = readings.find((r) => channel_number(r.channelName)?.value === n.value);
    if (byNumber) return byNumber;
    const direction = ['X', 'Y', 'Z'][n.value - 1];
    if (direction) {
      const byDirection = readings.find(
        (r) => typeof r.direction === 'string' && r.direction.toUpperCase() === direction,
      );
      if (byDirection) return byDirection;
    }
  }
  const name = channel.name.toLowerCase();
  return readings.find((r) => typeof r.channelName === 'string' && r.channelName.toLowerCase() === name) ?? null;
}

const READING_LINES: [keyof VdcReading, string, string][] = [
  ['accelerationOverallRms', 'Acceleration Overall RMS', 'm/s²'],
  ['velocityPeak', 'Velocity Peak', 'mm/s'],
  ['velocityPeakPeak', 'Velocity Peak-Peak', 'mm/s'],
  ['velocityAverage', 'Velocity Average', 'mm/s'],
  ['velocityOverallRms', 'Velocity Overall RMS', 'mm/s'],
  ['velocityTrueRms', 'Velocity True RMS', 'mm/s'],
  ['actualRpm', 'Actual RPM', 'rpm'],
  ['crestFactor', 'Crest Factor', ''],
];

/** The readings text (plain text lines), or "" when the channel has none. */
export function readings_text(channel: MeasurementChannel, readings: readonly VdcReading[] | null | undefined): string {
  if (!readings || readings.length === 0) return '';
  const reading = reading_for_channel(channel, readings);
  if (!reading) return '';
  const lines: string[] = [];
  for (const [key, label, unit] of READING_LINES) {
    const v = reading[key];
    if (typeof v !== 'number' || !Number.isFinite(v)) continue;
    lines.push(`${label}: ${fixed(v, 5)}${unit ? ` ${unit}` : ''}`);
  }
  return lines.join('\n');
}
