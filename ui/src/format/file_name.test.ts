import { describe, expect, it } from 'vitest';
import { base_name, last_separator } from './file_name';

describe('the last component of a path', () => {
  it.each([
    ['C:\\data\\pump.fft', 7, 'pump.fft'],
    ['/home/u/rec.wav', 7, 'rec.wav'],
    ['C:\\data/mixed\\x.csv', 13, 'x.csv'],
    ['bare.txv', -1, 'bare.txv'],
    ['/data/', 5, ''],
    ['', -1, ''],
  ])('%s', (path, at, name) => {
    expect(last_separator(path)).toBe(at);
    expect(base_name(path)).toBe(name);
  });
});
