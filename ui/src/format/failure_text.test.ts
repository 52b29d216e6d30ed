import { describe, expect, it } from 'vitest';
import { failure_message, failure_text } from './failure_text';

describe('failure texts', () => {
  it.each([
    ['a command message', 'Липсва канал 2', 'Липсва канал 2', 'Липсва канал 2'],
    ['an error of the page', new Error('WebGL не е наличен.'), 'WebGL не е наличен.', 'Error: WebGL не е наличен.'],
    ['an error of a kind', new RangeError('x'), 'x', 'Error: x'],
    ['an error-like record', { message: 'Command x not found' }, 'Command x not found', 'Command x not found'],
    ['anything else', 42, '42', '42'],
  ])('%s', (_kind, error, message, text) => {
    expect(failure_message(error)).toBe(message);
    expect(failure_text(error)).toBe(text);
  });
});
