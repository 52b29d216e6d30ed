import { describe, expect, it } from 'vitest';
import { spectrum_columns_of, spectrum_reply_columns } from './spectrum_reply';

const bytes = (text: string) => new TextEncoder().encode(text);
const reply = (lines: string[]) => `{"data":[${lines.map((l) => `{${l}}`).join(',')}]}`;

describe('the lists of a plain spectrum reply', () => {
  it.each([
    ['no lines', reply([])],
    ['one line', reply(['"frequency":0,"amplitude":0.5'])],
    [
      'numbers of every form, and null for a value that is not finite',
      reply([
        '"frequency":0.005,"amplitude":0.7071067811865476',
        '"frequency":12345.678901234567,"amplitude":-0',
        '"frequency":1e-7,"amplitude":2.5e+300',
        '"frequency":9007199254740993,"amplitude":null',
        '"frequency":null,"amplitude":-1.25E-3',
      ]),
    ],
  ])('are read from bytes of the back end form as the whole reply parses: %s', (_, text) => {
    const got = spectrum_reply_columns(bytes(text));
    const want = spectrum_columns_of(JSON.parse(text));
    expect(got).not.toBeNull();
    expect(got!.frequency.map((v) => Object.is(v, -0) || v)).toEqual(want.frequency.map((v) => Object.is(v, -0) || v));
    expect(got).toEqual(want);
  });

  it.each([
    ['spaces between tokens', '{"data":[{"frequency":1, "amplitude":2}]}'],
    ['the keys in another order', reply(['"amplitude":2,"frequency":1'])],
    ['another key', reply(['"frequency":1,"amplitude":2,"note":3'])],
    ['a list for a number', reply(['"frequency":[1,2],"amplitude":2'])],
    ['two numbers for one', reply(['"frequency":1,"amplitude":2,3'])],
    ['a text for a number', reply(['"frequency":"1","amplitude":2'])],
    ['no number', reply(['"frequency":,"amplitude":2'])],
    ['a number of no JSON form', reply(['"frequency":1-2,"amplitude":2'])],
    ['a line end after it', `${reply(['"frequency":1,"amplitude":2'])}\n`],
    ['another member', '{"data":[],"more":1}'],
    ['cut short', '{"data":[{"frequency":1,"amplitude":2}'],
  ])('are not read from bytes of another form: %s', (_, text) => {
    expect(spectrum_reply_columns(bytes(text))).toBeNull();
  });
});
