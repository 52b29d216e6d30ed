// The running-speed (1X) row: the typed RPM, the harmonic count and the orders reference.

export function one_x_rpm(entry: string): number | null {
  const text = entry.replace(',', '.').trim();
  if (text === '') return null;
  const v = Number(text);
  return Number.isFinite(v) && v > 0 ? v : null;
}

/** The arrow keys' steps of the 1X entry: 5 RPM, on the steps 5, 10, 15, …, never below 5. */
const ONE_X_STEP = 5;

/**
 * The entry after an arrow key (`direction` 1 up, -1 down): the next step above or below the
 * value (an entry without a value counts as 0, so up gives the first step).
 */
export function one_x_step(entry: string, direction: 1 | -1): string {
  const v = Number(entry.replace(',', '.').trim() || 0);
  if (!Number.isFinite(v)) return entry;
  const steps = v / ONE_X_STEP;
  const next = direction > 0 ? Math.floor(steps) + 1 : Math.ceil(steps) - 1;
  return String(Math.max(1, next) * ONE_X_STEP);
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
