import { afterEach, describe, expect, it, vi } from 'vitest';
import { ComparisonSpectrumLoader } from './spectrum_loader';
import { comparison_spectrum_id, type LoadedComparisonSpectrum } from '../../comparison/comparison_model';
import type { ComparisonSpectrum } from '../../types/comparison';
import { file } from '../../comparison/test_records';

// A loader whose requests wait until the test answers them.
function harness() {
  const requests: {
    path: string;
    channel: string;
    resolve: (r: ComparisonSpectrum) => void;
    reject: (e: unknown) => void;
  }[] = [];
  const published: LoadedComparisonSpectrum[][] = [];
  const loader = new ComparisonSpectrumLoader(
    (path, channel) => new Promise((resolve, reject) => requests.push({ path, channel, resolve, reject })),
    (list) => published.push(list),
  );
  const shown = () => (published.at(-1) ?? []).map((s) => `${s.fileName}:${s.channelId}`);
  return { loader, requests, published, shown };
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const a = file('/m/a.fft', [{ name: 'A1' }, { name: 'A2' }]);
const b = file('/m/b.csv', [{}]);
const idA1 = comparison_spectrum_id(a.path, 'ch1');
const idB = comparison_spectrum_id(b.path, 'ch1');
const reply = (channelId: string, extra: Partial<ComparisonSpectrum> = {}): ComparisonSpectrum => ({
  channelId,
  points: [
    [0, 1],
    [1, 2],
  ],
  ...extra,
});

afterEach(() => vi.restoreAllMocks());

describe('comparison spectrum loader', () => {
  it('fetches each id once and returns the loaded spectra in selection order', async () => {
    const h = harness();
    h.loader.update([a, b], [idB, idA1]);
    h.loader.update([a, b], [idB, idA1]);
    expect(h.requests.map((r) => [r.path, r.channel])).toEqual([
      ['/m/b.csv', 'ch1'],
      ['/m/a.fft', 'ch1'],
    ]);
    h.requests[1].resolve(reply('ch1', { fmax: 1, df: Number.NaN }));
    await flush();
    expect(h.shown()).toEqual(['a.fft:ch1']);
    h.requests[0].resolve(reply('ch1'));
    await flush();
    expect(h.shown()).toEqual(['b.csv:ch1', 'a.fft:ch1']);
    expect(h.published.at(-1)![1]).toMatchObject({
      channelName: 'A1',
      fmax: 1,
      df: null,
      points: [
        [0, 1],
        [1, 2],
      ],
    });

    // Unticked and ticked again: from the cache.
    h.loader.update([a, b], [idB]);
    h.loader.update([a, b], [idA1, idB]);
    expect(h.requests).toHaveLength(2);
    expect(h.shown()).toEqual(['a.fft:ch1', 'b.csv:ch1']);
  });

  it('drops replies for files that left, for another channel and after disposal', async () => {
    const h = harness();
    h.loader.update([a, b], [idA1, idB]);
    h.loader.update([b], [idA1, idB]);
    h.requests[0].resolve(reply('ch1'));
    h.requests[1].resolve(reply('ch9'));
    await flush();
    expect(h.shown()).toEqual([]);
    h.loader.update([a, b], [idA1, idB]);
    expect(h.requests).toHaveLength(4);
    h.loader.dispose();
    h.requests[2].resolve(reply('ch1'));
    h.requests[3].resolve(reply('ch1'));
    await flush();
    expect(h.shown()).toEqual([]);
  });

  it('forgets spectra of removed files and asks again after a failure', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const h = harness();
    h.loader.update([a, b], [idA1, idB]);
    h.requests[0].resolve(reply('ch1'));
    h.requests[1].reject("Spectrum channel 'ch1' contains no finite data points.");
    await flush();
    expect(h.shown()).toEqual(['a.fft:ch1']);
    expect(log.mock.calls).toEqual([
      [`Could not load comparison spectrum '${idB}':`, "Spectrum channel 'ch1' contains no finite data points."],
    ]);
    h.loader.update([b], [idA1, idB]);
    expect(h.shown()).toEqual([]);
    expect(h.requests.map((r) => r.path)).toEqual(['/m/a.fft', '/m/b.csv', '/m/b.csv']);
    h.loader.update([a, b], [idA1, idB]);
    expect(h.requests.map((r) => r.path).at(-1)).toBe('/m/a.fft');
  });
});
