import { describe, expect, it } from 'vitest';
import { plain_number } from '../format/number_format';
import { pointer_label, with_option_defaults } from './option_defaults';

describe('option defaults', () => {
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
});
