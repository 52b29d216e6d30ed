import { describe, expect, it } from 'vitest';
import {
  asa_context,
  asa_request,
  asa_request_keys,
  block_geometry,
  block_size_options,
  overview_windows,
  position_percent,
  recording_title_name,
  slider_position,
  slider_value,
  step_position,
} from './view_model';

describe('block geometry', () => {
  it.each([
    // block size, N, overlap, position → B, L, step, s
    [4096, 1_000_000, 0, 0, 4096, 995_904, 4096, 0],
    [4096, 1_000_000, 25, 0, 4096, 995_904, 3072, 0],
    [4096, 1_000_000, 50, 10, 4096, 995_904, 2048, 10],
    [4096, 1_000_000, 75, -5, 4096, 995_904, 1024, 0],
    [4096, 1_000_000, 90, 2_000_000, 4096, 995_904, 410, 995_904],
    [4096, 3000, 50, 100, 3000, 0, 1500, 0],
    [1, 1, 90, 0, 1, 0, 1, 0],
    [4096, 0, 50, 0, 4096, 0, 2048, 0],
  ])('block %i of N %i at overlap %i %%, position %i', (size, n, overlap, position, B, L, step, s) => {
    expect(block_geometry(size, n, overlap, position)).toEqual({
      blockFrames: B,
      lastStart: L,
      step,
      start: s,
      end: s + B,
    });
  });

  it('moves the position by steps and the slider within 0 .. L', () => {
    expect(step_position(0, 2048, -1, 10_000)).toBe(0);
    expect(step_position(9000, 2048, 1, 10_000)).toBe(10_000);
    expect(step_position(0, 410, 1, 0)).toBe(0);
    expect([position_percent(0, 0), slider_value(0, 0), slider_value(5000, 10_000), position_percent(5, 1000)]).toEqual(
      [0, 0, 500, 1],
    );
    expect(slider_position(333, 10_001)).toBe(3330);
  });

  it('lists the block sizes that fit, and the current one', () => {
    expect(block_size_options(3000, 3000)).toEqual([1024, 2048, 3000, 4096]);
    expect(block_size_options(100_000, 4096)).toEqual([1024, 2048, 4096, 8192, 16384, 32768, 65536]);
    expect(block_size_options(10_000, 1)).toEqual([1, 1024, 2048, 4096, 8192]);
  });
});

describe('overview windows', () => {
  it('reads a recording of up to 1,048,576 frames in one piece', () => {
    expect(overview_windows(1_048_576)).toEqual({
      windows: [{ start: 0, count: 1_048_576, maxPoints: 3000 }],
      complete: true,
    });
  });

  it('reads a longer one in 80 windows of 768 frames', () => {
    const { windows, complete } = overview_windows(1_048_577);
    expect(complete).toBe(false);
    expect(windows).toHaveLength(80);
    expect(windows[0]).toEqual({ start: 0, count: 768, maxPoints: 40 });
    expect(windows[79].start).toBe(1_047_809);
  });
});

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

it('names the recording without its .wav ending', () => {
  expect([
    recording_title_name('/a/b/Run.WAV'),
    recording_title_name('C:\\x\\y.wav.wav'),
    recording_title_name(''),
  ]).toEqual(['Run', 'y.wav', '—']);
});
