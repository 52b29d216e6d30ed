// The running-speed (1X) row: the typed RPM, the harmonic count and the orders reference.

export function one_x_rpm(entry: string): number | null {
  const text = entry.replace(',', '.').trim();
  if (text === '') return null;
  const v = Number(text);
  return Number.isFinite(v) && v > 0 ? v : null;
}

export function one_x_hz(entry: string): number | null {
  const rpm = one_x_rpm(entry);
  return rpm === null ? null : rpm / 60;
}

/** The count from the field's number; an emptied field counts as 0. */
export function harmonic_count(fieldValue: string): number {
  const v = fieldValue.trim() === '' ? 0 : Number(fieldValue);
  const whole = Number.isFinite(v) ? Math.trunc(v) : 0;
  return Math.min(50, Math.max(1, whole));
}

export function orders_reference_hz(
  resolvedFrequencyHz: number | null | undefined,
  oneXHz: number | null,
): number | null {
  if (resolvedFrequencyHz != null && Number.isFinite(resolvedFrequencyHz) && resolvedFrequencyHz > 0) {
    return resolvedFrequencyHz;
  }
  return oneXHz;
}
