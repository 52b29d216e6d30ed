// Number display of the page: every number uses "." as the decimal point, whatever the language.
//   fixed_trimmed(v, d)   d decimals, then trailing zeros and a bare point removed ("—" for non-finite)
//   significant_format(v) fixed-trimmed with 1..5 decimals by magnitude
//   general_format(v)     axis and cursor values (1..6 decimals by magnitude, trimmed)
//   rms_format(v)         the overall RMS of the chart header (1..5 decimals, trimmed)
//   fixed(v, d)           "{:.d}" with "NaN", "inf", "-inf" for non-finite values
//   group_bg(v)           digits grouped as Bulgarian writes them (the recorder's frames and RPM)
//   axis_number_label(v)  the recorder's trend and spectrum axes (4 significant digits, or exponent form)

export function fixed(value: number, decimals: number): string {
  if (Number.isNaN(value)) return 'NaN';
  if (value === Infinity) return 'inf';
  if (value === -Infinity) return '-inf';
  return value.toFixed(decimals);
}

function trim_fraction(text: string): string {
  if (!text.includes('.')) return text;
  return text.replace(/0+$/, '').replace(/\.$/, '');
}

export function fixed_trimmed(value: number | null | undefined, decimals: number, missing = '—'): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return missing;
  return trim_fraction(value.toFixed(decimals));
}

function by_magnitude(value: number, steps: [number, number][], smallest: number): string {
  if (!Number.isFinite(value)) return fixed(value, 0);
  const magnitude = Math.abs(value);
  for (const [limit, decimals] of steps) {
    if (magnitude >= limit) return trim_fraction(value.toFixed(decimals));
  }
  return trim_fraction(value.toFixed(smallest));
}

export function significant_format(value: number | null | undefined, missing = '—'): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return missing;
  return by_magnitude(
    value,
    [
      [100, 1],
      [10, 2],
      [1, 3],
      [0.1, 4],
    ],
    5,
  );
}

export function general_format(value: number): string {
  return by_magnitude(
    value,
    [
      [100, 1],
      [10, 2],
      [1, 3],
      [0.1, 4],
      [0.01, 5],
    ],
    6,
  );
}

export function rms_format(value: number): string {
  return by_magnitude(
    value,
    [
      [100, 1],
      [10, 2],
      [0.1, 3],
      [0.01, 4],
    ],
    5,
  );
}

/**
 * A number as every chart's axes write it: "." as the decimal point, no digit grouping, no more
 * digits than the value has (ticks made by repeated floating-point steps are rounded to 12
 * significant digits first); "" for a value that is not finite.
 */
export function plain_number(value: number): string {
  if (!Number.isFinite(value)) return '';
  const v = Number(value.toPrecision(12));
  return v === 0 ? '0' : String(v);
}

export const group_bg = (value: number): string => new Intl.NumberFormat('bg-BG').format(value);

// Axis labels of the trend and the spectrum: 0 as "0", exponent form with 2 decimals below 0.001
// and from 100,000 on, else 4 significant digits without trailing zeros.
export function axis_number_label(value: number): string {
  if (value === 0) return '0';
  if (!Number.isFinite(value)) return String(value);
  const magnitude = Math.abs(value);
  if (magnitude < 0.001 || magnitude >= 100000) return value.toExponential(2);
  return String(Number(value.toPrecision(4)));
}
