import { describe, expect, it } from 'vitest';
import { column_means } from './statistics';
import { csv_quote, statistics_csv_args } from './statistics_csv';
import { statistics_fixture as table } from './test_statistics';
import type { Quantity } from './spectrum';

/** The file the arguments save, as text after its byte-order mark. */
async function saved_text(hasTacho: boolean, quantity: Quantity): Promise<string> {
  const t = table(hasTacho);
  const args = JSON.parse(await statistics_csv_args('/tmp/Запис/a.csv', t, quantity, column_means(t, quantity)));
  expect(args.filePath).toBe('/tmp/Запис/a.csv');
  expect(args.bytes.slice(0, 3)).toEqual([0xef, 0xbb, 0xbf]);
  return new TextDecoder().decode(Uint8Array.from(args.bytes.slice(3)));
}

describe('CSV', () => {
  it('writes the header, the rows and the means, each cell quoted, in UTF-8 after a byte-order mark', async () => {
    const text = await saved_text(true, 'A');
    expect(text.split('\r\n')).toEqual([
      '"Време [s]";"RPM";"Channel 1 (m/s²) rms";"Channel 1 (m/s²) peak";"Channel 1 crestFactor";"Channel 1 kurtosis"',
      '"0.08";"1500";"0.5";"1.5e-7";"3";""',
      '"0.16";"";"1";"2e+21";"2";"4"',
      '"Средно";"1500";"0.75";"1e+21";"2.5";"4"',
    ]);
    expect(text.endsWith('\n')).toBe(false);
  });

  it('has no RPM column without a tachometer and follows the quantity', async () => {
    const lines = (await saved_text(false, 'V')).split('\r\n');
    expect(lines[0]).toBe(
      '"Време [s]";"Channel 1 (mm/s) rms";"Channel 1 (mm/s) peak";"Channel 1 crestFactor";"Channel 1 kurtosis"',
    );
    expect(lines[1]).toBe('"0.08";"10";"20";"2";"3"');
  });

  it('quotes texts', () => {
    expect([csv_quote('a"b'), csv_quote(NaN), csv_quote(null), csv_quote(-0.25)]).toEqual([
      '"a""b"',
      '""',
      '""',
      '"-0.25"',
    ]);
  });
});
