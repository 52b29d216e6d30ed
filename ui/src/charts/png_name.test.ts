import { describe, expect, it } from 'vitest';
import { png_file_name } from './png_name';

describe('chart image names', () => {
  it.each([
    ['pump:1.fft', 'A/B', 'RMS', 'pump_1_A_B_RMS.png'],
    ['.hidden', ' x|y? ', 'Peak', '.hidden_x_y__Peak.png'],
    ['a.b.fft', 'c\u0001d', 'Peak', 'a.b_c_d_Peak.png'],
  ])('png name of %s / %s', (file, channel, type, want) => {
    expect(png_file_name(file, channel, type)).toBe(want);
  });
});
