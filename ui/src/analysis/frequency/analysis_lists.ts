// The two long lists of an analysis's arguments (a spectrum's frequencies and amplitudes) as the
// JSON text that the arguments carry, in UTF-8 bytes, written from their numbers: a list is handed to a worker
// as numbers, a missing value as NaN, which JSON writes as null, as it writes the missing value.

/** The values as numbers, a missing one as NaN. */
export function list_numbers(values: readonly (number | null)[]): Float64Array {
  const numbers = new Float64Array(values.length);
  for (let i = 0; i < values.length; i++) numbers[i] = values[i] ?? NaN;
  return numbers;
}

/** The JSON text of the list that `numbers` came from. */
export function list_json(numbers: Float64Array): string {
  // A plain list filled in a loop: the engine makes one of a typed array far more slowly.
  const list = new Array<number>(numbers.length);
  for (let i = 0; i < numbers.length; i++) list[i] = numbers[i];
  return JSON.stringify(list);
}

/** The UTF-8 bytes of that text, as the arguments are sent. */
export const list_json_bytes = (numbers: Float64Array): Uint8Array => new TextEncoder().encode(list_json(numbers));

/** The JSON text of a list from those of its consecutive parts, none of them empty, in UTF-8. */
export function join_list_texts(parts: readonly Uint8Array[]): Uint8Array {
  if (parts.length === 1) return parts[0];
  // Each part's items, without its brackets, between one pair, a comma between parts.
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length - 1, 1));
  out[0] = 0x5b;
  let at = 1;
  parts.forEach((p, i) => {
    if (i > 0) out[at++] = 0x2c;
    out.set(p.subarray(1, p.length - 1), at);
    at += p.length - 2;
  });
  out[at] = 0x5d;
  return out;
}
