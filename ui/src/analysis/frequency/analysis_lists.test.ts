import { expect, test } from 'vitest';
import { join_list_texts, list_json, list_json_bytes, list_numbers } from './analysis_lists';

test.each([
  ['numbers of every form', [0, 0.005, 12345.678901234567, 1e-7, 2.5e300, -1.25e-3, 2 ** 53 + 2, 0.1 + 0.2]],
  ['missing values and a negative zero', [null, 1, null, -0, 0]],
  ['no values', []],
])('a list written from its numbers is its JSON: %s', (_, values) => {
  expect(list_json(list_numbers(values))).toBe(JSON.stringify(values));
  expect(new TextDecoder().decode(list_json_bytes(list_numbers(values)))).toBe(JSON.stringify(values));
});

test.each([
  ['one part', [[0, 1.5, null]]],
  [
    'two parts',
    [
      [0, 0.005],
      [null, 12345.678901234567, -0],
    ],
  ],
  ['parts of one item', [[1], [2], [3]]],
])('a list written in parts is its JSON: %s', (_, parts) => {
  const texts = parts.map((p) => list_json_bytes(list_numbers(p)));
  expect(new TextDecoder().decode(join_list_texts(texts))).toBe(JSON.stringify(parts.flat()));
});
