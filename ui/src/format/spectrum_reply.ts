// The reply of read_fft_csv as two lists, frequencies and amplitudes, read from its UTF-8 bytes
// without an object a line: each list's numbers are copied out as the text of one JSON array and
// parsed as that, so the engine reads every number as it would in the whole reply.

import type { FftCsvSpectrum } from '../types/measurement';

/** A plain spectrum as lists, line for line. */
export interface SpectrumColumns {
  frequency: (number | null)[];
  amplitude: (number | null)[];
}

const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0));
const HEAD = ascii('{"data":[');
const FREQUENCY = ascii('{"frequency":');
const AMPLITUDE = ascii(',"amplitude":');
const COMMA = 0x2c;
const OPEN = 0x5b;
const CLOSE = 0x5d;
const END = 0x7d;
// The bytes a number or null is written with.
const TOKEN = new Uint8Array(256);
for (const c of '0123456789+-.eEnul') TOKEN[c.charCodeAt(0)] = 1;

// The longest text of a value as the back end writes it is 24 bytes (17 digits, a sign, a point
// and an exponent); a longer one leaves the reply to the whole parse.
const LONGEST = 32;

/** The text of one JSON array, "[" and each item with a comma after it, in bytes. */
interface ListText {
  bytes: Uint8Array;
  length: number;
}

function list_text(capacity: number): ListText {
  const bytes = new Uint8Array(capacity + 2 * LONGEST);
  bytes[0] = OPEN;
  return { bytes, length: 1 };
}

/** Room in `list` for one more item. */
function room(list: ListText): Uint8Array {
  if (list.length + LONGEST + 1 > list.bytes.length) {
    const grown = new Uint8Array(2 * list.bytes.length);
    grown.set(list.bytes);
    list.bytes = grown;
  }
  return list.bytes;
}

/**
 * Appends to `list` the value that starts at `i` and ends before the next `stop` byte; the index
 * of that byte, or -1 for no value or a byte of neither a number nor null.
 */
function copy_value(bytes: Uint8Array, i: number, stop: number, list: ListText): number {
  const out = room(list);
  const from = list.length;
  let at = from;
  for (let c = bytes[i]; c !== stop; c = bytes[++i]) {
    if (TOKEN[c] === 0 || at - from === LONGEST) return -1;
    out[at++] = c;
  }
  if (at === from) return -1;
  out[at++] = COMMA;
  list.length = at;
  return i;
}

/** The items (the last comma made the closing bracket); fails where one is not a JSON value. */
function items(list: ListText, decoder: TextDecoder): (number | null)[] {
  if (list.length === 1) return [];
  list.bytes[list.length - 1] = CLOSE;
  return JSON.parse(decoder.decode(list.bytes.subarray(0, list.length))) as (number | null)[];
}

/**
 * The lists of the reply's bytes as the back end writes them,
 * {"data":[{"frequency":F,"amplitude":A},…]} with nothing between the tokens, each value a
 * number or null; null for bytes of any other form (the caller then parses the whole reply).
 */
export function spectrum_reply_columns(bytes: Uint8Array): SpectrumColumns | null {
  const n = bytes.length;
  const word = (at: number, w: number[]) => {
    for (let k = 0; k < w.length; k++) if (bytes[at + k] !== w[k]) return false;
    return true;
  };
  if (!word(0, HEAD)) return null;
  // A list's text is shorter than the reply; about a quarter of it is what one list takes.
  const xs = list_text(n >> 2);
  const ys = list_text(n >> 2);
  let i = HEAD.length;
  if (bytes[i] !== CLOSE) {
    for (;;) {
      // The frequency, up to the comma; the amplitude, up to the end of its line's object.
      if (!word(i, FREQUENCY)) return null;
      i = copy_value(bytes, i + FREQUENCY.length, COMMA, xs);
      if (i < 0 || !word(i, AMPLITUDE)) return null;
      i = copy_value(bytes, i + AMPLITUDE.length, END, ys);
      if (i < 0) return null;
      i++;
      const next = bytes[i++];
      if (next === CLOSE) break;
      if (next !== COMMA) return null;
    }
  } else {
    i++;
  }
  if (bytes[i] !== END || i + 1 !== n) return null;
  const decoder = new TextDecoder();
  try {
    return { frequency: items(xs, decoder), amplitude: items(ys, decoder) };
  } catch {
    return null;
  }
}

/** The lists of a parsed reply. */
export function spectrum_columns_of(reply: FftCsvSpectrum): SpectrumColumns {
  return { frequency: reply.data.map((p) => p.frequency), amplitude: reply.data.map((p) => p.amplitude) };
}
