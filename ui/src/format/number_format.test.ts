import { describe, expect, it } from 'vitest';
import { fixed, fixed_trimmed, general_format, plain_number, rms_format, significant_format } from './number_format';
import { pointer_label, with_option_defaults } from '../chart_options/option_defaults';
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

  // Axis labels, axis-pointer labels and slider labels of every chart: never a digit group, "." always.
  it.each([
    [15998, '15998', '15998'],
    [10000, '10000', '10000'],
    [1500, '1500', '1500'],
    [1234567.25, '1234567.25', '1234567.3'],
    [-2500.5, '-2500.5', '-2500.5'],
    [0.1 + 0.2, '0.3', '0.3'],
    [312.5, '312.5', '312.5'],
    [0.00025, '0.00025', '0.00025'],
    [-0, '0', '0'],
    [NaN, '', ''],
  ])('%s: axis label %s, pointer label %s', (v, label, pointer) => {
    expect(plain_number(v)).toBe(label);
    expect(pointer_label({ value: v })).toBe(pointer);
  });

  it('gives every value axis of an option the plain formatters, keeping its own', () => {
    const own = (v: number) => `${v} Hz`;
    const option = with_option_defaults({
      xAxis: [{ type: 'value' }, { type: 'category' }],
      yAxis: { axisLabel: { formatter: own, color: 'red' } },
      zAxis3D: { type: 'value', axisPointer: { label: { formatter: own } } },
      dataZoom: [{ type: 'inside' }, { type: 'slider' }],
    }) as Record<string, any>;
    const label = (axis: any, v: number) => axis.axisLabel.formatter(v);
    expect(label(option.xAxis[0], 15998)).toBe('15998');
    expect(option.xAxis[1]).toEqual({ type: 'category' });
    expect(option.yAxis.axisLabel).toEqual({ formatter: own, color: 'red', hideOverlap: true });
    expect(option.yAxis.axisPointer.label.formatter({ value: 1500 })).toBe('1500');
    expect(label(option.zAxis3D, 8000)).toBe('8000');
    expect(option.zAxis3D.axisLabel.hideOverlap).toBeUndefined();
    expect(option.zAxis3D.axisPointer.label.formatter).toBe(own);
    expect(option.dataZoom[0].labelFormatter).toBeUndefined();
    expect(option.dataZoom[1].labelFormatter(10000)).toBe('10000');
  });

  it('escapes markup from file texts', () => {
    expect(escape_html('<img src=x onerror="alert(1)">&\'')).toBe(
      '&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&amp;&#39;',
    );
    expect(escape_html(undefined)).toBe('');
  });
});
