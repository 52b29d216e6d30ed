import { expect, test } from 'vitest';
import { list_json, list_numbers } from './analysis_lists';

test.each([
  ['numbers of every form', [0, 0.005, 12345.678901234567, 1e-7, 2.5e300, -1.25e-3, 2 ** 53 + 2, 0.1 + 0.2]],
  ['missing values and a negative zero', [null, 1, null, -0, 0]],
  ['no values', []],
])('a list written from its numbers is its JSON: %s', (_, values) => {
  expect(list_json(list_numbers(values))).toBe(JSON.stringify(values));
});
