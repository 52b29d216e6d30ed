// The two long lists of an analysis's arguments (a spectrum's frequencies and amplitudes) as the
// JSON text that the arguments carry, written from their numbers: a list is handed to a worker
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
