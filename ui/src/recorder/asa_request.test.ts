import { describe, expect, it } from 'vitest';
import { asa_context, asa_request, asa_request_keys } from './asa_request';

describe('ASA request', () => {
  const geometry = { blockFrames: 4096, step: 2048 };
  it.each([
    [{ sampleRateHz: 25600, highPassHz: 10, lowPassHz: 10000 }, 10, 10000],
    [{ sampleRateHz: 25600, highPassHz: -1, lowPassHz: 20000 }, 0, 12800],
    [{ sampleRateHz: 25600, highPassHz: 1, lowPassHz: 0 }, 1, 12800],
  ])('takes the band from the file filters %j', (metadata, low, high) => {
    const r = asa_request('/r.wav', geometry, 'V', metadata, 0.5);
    expect(r).toEqual({
      filePath: '/r.wav',
      blockFrames: 4096,
      stepFrames: 2048,
      target: 'V',
      bandLowHz: low,
      bandHighHz: high,
      integrationFloorHz: 0.5,
    });
    expect(Object.keys(JSON.parse(asa_context(r)))).toEqual(Object.keys(r));
  });

  it('sends and names only its own keys, in their order, of a record that carries more', () => {
    const r = asa_request('/r.wav', geometry, 'A', { sampleRateHz: 1000, highPassHz: 1, lowPassHz: 0 }, 0);
    const more = { jobId: 'j', ...r, extra: 1 };
    expect(Object.entries(asa_request_keys(more))).toEqual(Object.entries(r));
    expect(asa_context(more)).toBe(asa_context(r));
  });
});
