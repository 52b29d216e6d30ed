import { describe, expect, it } from 'vitest';
import { compute_block_spectrum, type Quantity } from './spectrum';
import table_text from '../../../tests/fixtures/avd_conversion_table.json?raw';

// The table that the back end's block conversion writes (tests/fixtures/avd_conversion_table.h):
// blocks of whole-period sinusoids on lines two or more apart, and for every conversion the RMS of
// each of those lines in the converted block, 0 where the conversion clears the line. The page's
// RMS spectrum of the same block, converted line by line, gives the same values: the back end
// converts in the time domain and the page measures a windowed spectrum, but on these lines both
// state the RMS amplitude of the sinusoid after the conversion.
interface Conversion {
  from: Quantity;
  to: Quantity;
  lowCutHz: number;
  highCutHz: number;
  rms: number[];
}
interface Block {
  sampleRateHz: number;
  lines: number[];
  samples: number[];
  conversions: Conversion[];
}
const table = JSON.parse(table_text) as { blocks: Block[] };

describe('A/V/D conversion shared with the back end', () => {
  it('gives the back end’s line values within 1e-9 relative', () => {
    let checked = 0;
    for (const block of table.blocks) {
      const n = block.samples.length;
      const df = block.sampleRateHz / n;
      for (const c of block.conversions) {
        const spectrum = compute_block_spectrum(
          block.samples,
          block.sampleRateHz,
          c.from,
          c.to,
          'rms',
          c.lowCutHz,
          c.highCutHz,
        );
        block.lines.forEach((line, i) => {
          const point = spectrum.points.find(([f]) => Math.abs(f - line * df) < df / 2);
          const where = `${n} samples, ${c.from}→${c.to}, cuts ${c.lowCutHz}/${c.highCutHz} Hz, line ${line}`;
          if (c.rms[i] === 0) {
            // Cleared: left out below the floor or above the limit, or 0 on the Nyquist line.
            expect(point === undefined || point[1] === 0, where).toBe(true);
          } else {
            expect(point, where).toBeDefined();
            expect(Math.abs(point![1] - c.rms[i]), where).toBeLessThanOrEqual(1e-9 * c.rms[i]);
          }
          checked++;
        });
      }
    }
    expect(checked).toBe(2 * 9 * (4 + 2));
  });
});
