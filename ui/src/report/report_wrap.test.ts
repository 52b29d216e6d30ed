import { describe, expect, test } from 'vitest';
import { item_lines, wrap_report_text } from './report_wrap';
import { FIXED_FONT } from './test_fixtures';

describe('wrap_report_text', () => {
  // FIXED_FONT at size 2: every character is 1 wide.
  test.each([
    ['', 10, ['']],
    ['  \t ', 10, ['']],
    ['one two  three', 7, ['one two', 'three']],
    ['one two three', 13, ['one two three']],
    ['abcdefghij xy', 4, ['abcd', 'efgh', 'ij', 'xy']],
    ['ab', 0.5, ['a', 'b']],
  ])('%j in width %d', (text, width, lines) => {
    expect(wrap_report_text(text, FIXED_FONT, 2, width)).toEqual(lines);
  });
});

describe('item_lines', () => {
  // FIXED_FONT at size 2: every character is 1 wide, the gap of four blanks 4. Each line as its
  // runs, each run as its text, "@" and its x.
  test.each([
    [['ab', 'cd', 'ef'], 100, ['ab@0|cd@6|ef@12']],
    [['ab', 'cd', 'ef'], 10, ['ab@0|cd@6', 'ef@0']],
    [['abc', 'd e f g h i', 'j'], 10, ['abc@0', 'd e f g h@0', 'i@0|j@5']],
  ])('%j in width %d', (items, width, lines) => {
    const laid = item_lines(items, '    ', FIXED_FONT, 2, width);
    expect(laid.map((l) => l.map((r) => `${r.text}@${r.x}`).join('|'))).toEqual(lines);
  });
});
