import { expect, it } from 'vitest';
import { block_size_options } from './settings_choices';

it('lists the block sizes that fit, and the current one', () => {
  expect(block_size_options(3000, 3000)).toEqual([1024, 2048, 3000, 4096]);
  expect(block_size_options(100_000, 4096)).toEqual([1024, 2048, 4096, 8192, 16384, 32768, 65536]);
  expect(block_size_options(10_000, 1)).toEqual([1, 1024, 2048, 4096, 8192]);
});
