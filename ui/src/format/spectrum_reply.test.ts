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

  it('reads every number bit for bit as the engine reads it, in each form a number is written', () => {
    // Numbers of every size, each written shortest, with few and many digits, and with exponents.
    let seed = 7;
    const random = () => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646;
    const texts: string[] = [];
    for (let k = 0; k < 4000; k++) {
      const x = (random() - 0.3) * 10 ** Math.floor(random() * 60 - 30);
      texts.push(String(x), x.toFixed(Math.floor(random() * 10)), x.toExponential(Math.floor(random() * 20)));
      texts.push(x.toPrecision(15), x.toPrecision(16), x.toPrecision(17), x.toPrecision(21));
    }
    texts.push('9007199254740993', '123456789012345', '1234567890123456', '0.000000000000000000001', '1E22', '1e23');
    texts.push('4.9e-324', '1e-400', '1e400', '-1e400', '0e999', '-0.0', '1.7976931348623157e308', '0.1e-22');
    const text = reply(texts.map((t) => `"frequency":${t},"amplitude":${t}`));
    const got = spectrum_reply_columns(bytes(text))!;
    const want = texts.map((t) => JSON.parse(t) as number);
    expect(got.frequency.filter((v, i) => !Object.is(v, want[i]))).toEqual([]);
    expect(got.amplitude.filter((v, i) => !Object.is(v, want[i]))).toEqual([]);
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
    ...['01', '1.', '.5', '1e', '1e+', '-', '+1', 'nul', 'NaN', '0x10'].map((t) => [
      `the number ${t}`,
      reply([`"frequency":${t},"amplitude":2`]),
    ]),
    ['a line end after it', `${reply(['"frequency":1,"amplitude":2'])}\n`],
    ['another member', '{"data":[],"more":1}'],
    ['cut short', '{"data":[{"frequency":1,"amplitude":2}'],
  ])('are not read from bytes of another form: %s', (_, text) => {
    expect(spectrum_reply_columns(bytes(text))).toBeNull();
  });
});
