import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { AnalysisRunner, type AnalysisRunInput, type AnalysisRunState } from './analysis_run';
import { DEFAULT_FREQUENCY_ANALYSIS_SETTINGS } from './analysis_settings';
import { result } from '../../analysis/frequency/test_results';
import type { FrequencyAnalysisResult } from '../../types/frequency_analysis';
import type { MeasurementChannel } from '../../types/measurement';

const spectrum = (id: string): MeasurementChannel => ({
  id,
  name: id,
  dataType: 'spectrum',
  x: [0, 1, 2],
  y: [0, 5, 1],
  amplitudeType: 'Peak',
});
const spectra = [spectrum('a'), spectrum('b'), spectrum('c')];
const input = (over: Partial<AnalysisRunInput> = {}): AnalysisRunInput => ({
  spectra,
  analysisChannelId: 'b',
  referenceFrequencyHz: 25,
  rotationStatus: 'entered',
  settings: DEFAULT_FREQUENCY_ANALYSIS_SETTINGS,
  ...over,
});
const resolved = (hz: number | null): FrequencyAnalysisResult => result(1, { resolvedFrequencyHz: hz });

interface Call {
  args: Record<string, unknown>;
  resolve: (r: FrequencyAnalysisResult) => void;
  reject: (e: unknown) => void;
}

function harness() {
  const calls: Call[] = [];
  const states: AnalysisRunState[] = [];
  const reported: Record<string, FrequencyAnalysisResult>[] = [];
  const runner = new AnalysisRunner(
    (args) => new Promise((resolve, reject) => calls.push({ args, resolve, reject })),
    (s) => states.push(s),
    (r) => reported.push(r),
  );
  const last = () => states[states.length - 1];
  return { runner, calls, states, reported, last };
}
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

test('without a usable 1X the results are cleared and no command is sent', async () => {
  for (const over of [
    { referenceFrequencyHz: null },
    { referenceFrequencyHz: 0 },
    { referenceFrequencyHz: NaN },
    { spectra: [] },
    { analysisChannelId: '' },
  ]) {
    const h = harness();
    h.runner.update(input(over));
    await vi.advanceTimersByTimeAsync(500);
    expect(h.calls).toEqual([]);
    expect(h.reported).toEqual([{}]);
    expect(h.last()).toEqual({ results: {}, busy: false, waiting: false, error: '' });
  }
});

test('a burst of edits sends one analysis 120 ms after the last, then the other spectra against the resolved 1X', async () => {
  const h = harness();
  h.runner.update(input({ referenceFrequencyHz: 0.25 }));
  await vi.advanceTimersByTimeAsync(100);
  h.runner.update(input({ referenceFrequencyHz: 2.5 }));
  await vi.advanceTimersByTimeAsync(100);
  h.runner.update(input());
  await vi.advanceTimersByTimeAsync(119);
  expect(h.calls).toHaveLength(0);
  expect(h.last()).toMatchObject({ busy: false, waiting: true });
  await vi.advanceTimersByTimeAsync(1);
  expect(h.calls.map((c) => c.args)).toEqual([
    {
      frequencyHz: [0, 1, 2],
      amplitude: [0, 5, 1],
      referenceFrequencyHz: 25,
      rotationStatus: 'entered',
      settings: DEFAULT_FREQUENCY_ANALYSIS_SETTINGS,
    },
  ]);
  expect(h.last().busy).toBe(true);
  h.calls[0].resolve(resolved(24.5));
  await settle();
  expect(h.calls.slice(1).map((c) => [c.args.referenceFrequencyHz, c.args.rotationStatus])).toEqual([
    [24.5, 'measured'],
    [24.5, 'measured'],
  ]);
  h.calls[1].resolve(resolved(24.5));
  h.calls[2].resolve(resolved(24.4));
  await settle();
  expect(Object.keys(h.reported[0])).toEqual(['b', 'a', 'c']);
  expect(h.reported[0].c.rotation.resolvedFrequencyHz).toBe(24.4);
  expect(h.last()).toEqual({ results: h.reported[0], busy: false, waiting: false, error: '' });
});

test.each([null, 0])('a resolved 1X of %s leaves the other spectra without results', async (hz) => {
  const h = harness();
  h.runner.update(input());
  await vi.advanceTimersByTimeAsync(120);
  h.calls[0].resolve(resolved(hz));
  await settle();
  expect(h.calls).toHaveLength(1);
  expect(Object.keys(h.reported[0])).toEqual(['b']);
});

test('an unknown analysis channel analyses the first spectrum', async () => {
  const h = harness();
  h.runner.update(input({ analysisChannelId: 'gone' }));
  await vi.advanceTimersByTimeAsync(120);
  expect(h.calls[0].args.amplitude).toBe(spectra[0].y);
});

test('a failure of any channel ends the run with its message and no results', async () => {
  const h = harness();
  h.runner.update(input());
  await vi.advanceTimersByTimeAsync(120);
  h.calls[0].resolve(resolved(25));
  await settle();
  h.calls[1].resolve(resolved(25));
  h.calls[2].reject('Необходими са поне 3 спектрални линии.');
  await settle();
  expect(h.reported).toEqual([{}]);
  expect(h.last()).toEqual({
    results: {},
    busy: false,
    waiting: false,
    error: 'Необходими са поне 3 спектрални линии.',
  });
});

test('replies of a superseded run change nothing; clearing the 1X ends the busy state at once', async () => {
  const h = harness();
  h.runner.update(input());
  await vi.advanceTimersByTimeAsync(120);
  h.runner.update(input({ rotationStatus: 'measured' }));
  await vi.advanceTimersByTimeAsync(120);
  h.calls[0].reject('old failure');
  await settle();
  expect(h.last()).toEqual({ results: {}, busy: true, waiting: false, error: '' });
  h.calls[1].resolve(resolved(null));
  await settle();
  expect(h.reported).toHaveLength(1);
  expect(h.last().results.b).toBeDefined();

  h.runner.update(input({ settings: { ...DEFAULT_FREQUENCY_ANALYSIS_SETTINGS, separationBins: 5 } }));
  await vi.advanceTimersByTimeAsync(120);
  expect(h.last().busy).toBe(true);
  h.runner.update(input({ referenceFrequencyHz: null }));
  expect(h.last()).toEqual({ results: {}, busy: false, waiting: false, error: '' });
  h.calls[2].resolve(resolved(25));
  await settle();
  expect(h.calls).toHaveLength(3);
  expect(h.last()).toEqual({ results: {}, busy: false, waiting: false, error: '' });
});
