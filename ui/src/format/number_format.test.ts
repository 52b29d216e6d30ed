import { describe, expect, it } from 'vitest';
import {
  axis_number_label,
  fixed,
  fixed_trimmed,
  general_format,
  group_bg,
  rms_format,
  significant_format,
} from './number_format';
import { escape_html } from './html';

describe('number formats', () => {
  it.each([
    [1.5, 3, '1.5'],
    [2, 3, '2'],
    [-0.25, 1, '-0.3'],
    [1234.5678, 0, '1235'],
    [NaN, 2, '—'],
    [Infinity, 2, '—'],
  ])('fixed_trimmed(%s, %s) = %s', (v, d, want) => {
    expect(fixed_trimmed(v, d)).toBe(want);
  });

  it.each([
    [123.456, '123.5', '123.5', '123.5'],
    [12.3456, '12.35', '12.35', '12.35'],
    [1.23456, '1.235', '1.235', '1.235'],
    [0.123456, '0.1235', '0.1235', '0.123'],
    [0.0123456, '0.01235', '0.01235', '0.0123'],
    [0.00123456, '0.00123', '0.001235', '0.00123'],
    [0, '0', '0', '0'],
    [-15, '-15', '-15', '-15'],
    [60, '60', '60', '60'],
  ])('%s: significant %s, general %s, rms %s', (v, significant, general, rms) => {
    expect(significant_format(v)).toBe(significant);
    expect(general_format(v)).toBe(general);
    expect(rms_format(v)).toBe(rms);
  });

  it('writes non-finite values in the plain notation', () => {
    expect([fixed(NaN, 2), fixed(Infinity, 2), fixed(-Infinity, 2), fixed(2.5, 2)]).toEqual([
      'NaN',
      'inf',
      '-inf',
      '2.50',
    ]);
    expect(general_format(Infinity)).toBe('inf');
  });

  it('groups digits as Bulgarian does: from five digits on, by a no-break space', () => {
    expect([group_bg(1500), group_bg(25600), group_bg(1234567)]).toEqual([
      '1500',
      '25\u00a0600',
      '1\u00a0234\u00a0567',
    ]);
  });

  it('escapes markup from file texts', () => {
    expect(escape_html('<img src=x onerror="alert(1)">&\'')).toBe(
      '&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&amp;&#39;',
    );
    expect(escape_html(undefined)).toBe('');
  });
});

it.each([
  [0, '0'],
  [0.0005, '5.00e-4'],
  [123456, '1.23e+5'],
  [12345, '12350'],
  [0.1, '0.1'],
  [-2.5, '-2.5'],
  [1.23456, '1.235'],
])('axis label of %s is %s', (v, text) => expect(axis_number_label(v)).toBe(text));
