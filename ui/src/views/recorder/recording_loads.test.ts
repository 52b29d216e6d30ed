import { describe, expect, it } from 'vitest';
import { Latest, RecordingLoads, type RecordingParams } from './recording_loads';
import type { InvokeCommand } from '../../app/backend';
import type { VibrationMetadata, WavProbe } from '../../types/recorder';
import type { AsaRequest } from '../../types/asa';

const META: VibrationMetadata = {
  sampleRateHz: 1000,
  highPassHz: 2,
  lowPassHz: 400,
  hasTacho: true,
  dataChannels: 2,
  kohVersion: 1,
};
const probe = (over: Partial<WavProbe> = {}): WavProbe => ({
  classification: 'avv711_vibration',
  sampleFrames: 8192,
  durationSeconds: 8.192,
  vibration: META,
  warnings: [],
  ...over,
});
const block = (start: number, count: number, samples = [1, -1]) => ({
  startFrame: start,
  frameCount: count,
  channels: [{ channelIndex: 0, measureModeLabel: 'A', samples }],
});
const REQUEST: AsaRequest = {
  filePath: '/r.wav',
  blockFrames: 4096,
  stepFrames: 2048,
  target: 'A',
  bandLowHz: 2,
  bandHighHz: 400,
  integrationFloorHz: 0,
};

// Loads over a stand-in back end whose calls the test settles by hand.
function harness() {
  type Call = {
    cmd: string;
    args: Record<string, unknown>;
    resolve: (v: unknown) => void;
    reject: (e: unknown) => void;
  };
  const calls: Call[] = [];
  const events: string[] = [];
  const pending = <T>(cmd: string, args: Record<string, unknown>) =>
    new Promise<T>((resolve, reject) => calls.push({ cmd, args, resolve: resolve as (v: unknown) => void, reject }));
  const loads = new RecordingLoads(
    {
      invoke: ((cmd: string, args: Record<string, unknown>) => pending(cmd, args)) as InvokeCommand,
      fetchSpectra: (request) => pending('spectra', { ...request }),
    },
    { probed: (p) => events.push(`probed ${p.sampleFrames}`), blockFailed: () => events.push('block failed') },
    () => {},
  );
  const of = (cmd: string) => calls.filter((c) => c.cmd === cmd);
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { loads, calls, events, of, settle };
}

const params = (over: Partial<RecordingParams> = {}): RecordingParams => ({
  filePath: '/r.wav',
  metadata: null,
  totalFrames: 0,
  channel: 0,
  blockStart: 0,
  blockFrames: 4096,
  averaged: null,
  ...over,
});
const withProbe = (over: Partial<RecordingParams> = {}) => params({ metadata: META, totalFrames: 8192, ...over });

describe('the superseded-reply rule', () => {
  it('lets only the latest start count', () => {
    const latest = new Latest();
    const first = latest.start();
    const second = latest.start();
    expect([first(), second()]).toEqual([false, true]);
    latest.drop();
    expect(second()).toBe(false);
  });
});

describe('RecordingLoads', () => {
  it('probes a new path alone; the late probe of the path before is dropped', async () => {
    const h = harness();
    h.loads.set(params({ filePath: '/old.wav' }));
    h.loads.set(params({ filePath: '/r.wav' }));
    expect(h.calls.map((c) => [c.cmd, c.args.filePath])).toEqual([
      ['recorder_probe_wav', '/old.wav'],
      ['recorder_probe_wav', '/r.wav'],
    ]);
    h.of('recorder_probe_wav')[1].resolve(probe());
    h.of('recorder_probe_wav')[0].resolve(probe({ sampleFrames: 1 }));
    await h.settle();
    expect(h.events).toEqual(['probed 8192']);
    expect(h.loads.snapshot().probe).toEqual({ state: 'ready', value: { path: '/r.wav', probe: probe() } });

    // The probe's metadata starts the overview, the block and the RPM trend.
    h.loads.set(withProbe());
    expect(h.calls.slice(2).map((c) => c.cmd)).toEqual([
      'recorder_read_wav_block',
      'recorder_read_wav_block',
      'recorder_read_rpm',
    ]);
    expect(h.calls[3].args).toEqual({
      filePath: '/r.wav',
      startFrame: 0,
      frameCount: 4096,
      selectedChannels: [0],
      includeTacho: false,
    });
    expect(h.loads.snapshot()).toMatchObject({
      overview: { state: 'loading' },
      block: { state: 'loading' },
      rpm: { state: 'loading' },
    });
  });

  it.each([
    [
      'another WAV kind',
      probe({ classification: 'generic_wav', vibration: null }),
      'Този WAV не е потвърден AVV-711 вибрационен запис. Не се интерпретира като измерване.',
    ],
    ['no samples', probe({ sampleFrames: 0 }), 'Във файла няма времеви отсчети.'],
    ['a recording', probe(), ''],
  ])('the probe of %s sets the view message', async (_, reply, message) => {
    const h = harness();
    h.loads.set(params());
    h.calls[0].resolve(reply);
    await h.settle();
    expect(h.loads.snapshot().message).toBe(message);
  });

  it('a failed probe shows its message as it came', async () => {
    const h = harness();
    h.loads.set(params());
    h.calls[0].reject('Файлът не може да бъде отворен');
    await h.settle();
    expect(h.loads.snapshot()).toMatchObject({
      probe: { state: 'failed', error: 'Файлът не може да бъде отворен' },
      message: 'Файлът не може да бъде отворен',
    });
  });

  it('takes only the latest block; a reply clears the message, a failure sets it and stops auto play', async () => {
    const h = harness();
    h.loads.set(params());
    h.calls[0].resolve(probe({ sampleFrames: 0 }));
    await h.settle();
    h.loads.set(params({ metadata: META, blockFrames: 1 }));
    h.loads.set(params({ metadata: META, blockFrames: 1, blockStart: 0, channel: 1 }));
    const [first, second] = h.of('recorder_read_wav_block');
    first.resolve(block(0, 1));
    await h.settle();
    expect(h.loads.snapshot().block).toEqual({ state: 'loading' });
    second.reject('Блокът е извън записа');
    await h.settle();
    expect(h.events).toEqual(['probed 0', 'block failed']);
    expect(h.loads.snapshot()).toMatchObject({ block: { state: 'failed' }, message: 'Блокът е извън записа' });

    h.loads.set(params({ metadata: META, blockFrames: 1, blockStart: 0, channel: 0 }));
    h.of('recorder_read_wav_block')[2].resolve(block(0, 1));
    await h.settle();
    expect(h.loads.snapshot()).toMatchObject({
      block: { state: 'ready', value: { path: '/r.wav', block: block(0, 1) } },
      message: '',
    });
  });

  it('reads a long overview window by window and stops once outdated; a failure names the overview', async () => {
    const h = harness();
    h.loads.set(params());
    h.calls[0].resolve(probe({ sampleFrames: 2_000_000 }));
    await h.settle();
    const long = withProbe({ totalFrames: 2_000_000 });
    h.loads.set(long);
    const windows = () => h.of('recorder_read_wav_block').filter((c) => c.args.frameCount === 768);
    windows()[0].resolve(block(0, 768));
    await h.settle();
    expect(windows().map((c) => c.args.startFrame)).toEqual([0, Math.floor((2_000_000 - 768) / 79)]);
    // Another channel: the old overview reads no further window.
    h.loads.set({ ...long, channel: 1 });
    windows()[1].resolve(block(0, 768));
    await h.settle();
    expect(windows().map((c) => c.args.selectedChannels)).toEqual([[0], [0], [1]]);
    windows()[2].reject('Грешка при четене');
    await h.settle();
    expect(h.loads.snapshot()).toMatchObject({ overview: { state: 'failed' }, message: 'Overview: Грешка при четене' });
  });

  it('reads the RPM trend only with a tachometer and samples, and the averaged spectra once per context', async () => {
    const h = harness();
    h.loads.set(params());
    h.calls[0].resolve(probe());
    await h.settle();
    h.loads.set(withProbe({ metadata: { ...META, hasTacho: false } }));
    expect(h.of('recorder_read_rpm')).toEqual([]);

    const averaged = { request: REQUEST, context: 'c1' };
    h.loads.set(withProbe({ metadata: { ...META, hasTacho: false }, averaged }));
    expect(h.loads.snapshot().spectra).toEqual({ state: 'loading' });
    h.of('spectra')[0].resolve([{ channelIndex: 0 }]);
    await h.settle();
    expect(h.loads.snapshot().heldSpectra).toEqual({ context: 'c1', spectra: [{ channelIndex: 0 }] });
    // Leaving the averaged view and coming back to the same context fetches nothing.
    h.loads.set(withProbe({ metadata: { ...META, hasTacho: false } }));
    h.loads.set(withProbe({ metadata: { ...META, hasTacho: false }, averaged }));
    expect(h.of('spectra')).toHaveLength(1);
    h.loads.set(withProbe({ metadata: { ...META, hasTacho: false }, averaged: { request: REQUEST, context: 'c2' } }));
    h.of('spectra')[1].reject('ASA: няма спектрални данни.');
    await h.settle();
    expect(h.loads.snapshot()).toMatchObject({
      spectra: { state: 'failed', error: 'ASA: няма спектрални данни.' },
      heldSpectra: { context: 'c1' },
    });
  });

  it('drops every load for a new path', async () => {
    const h = harness();
    h.loads.set(params());
    h.calls[0].resolve(probe());
    await h.settle();
    h.loads.set(withProbe());
    h.loads.set(params({ filePath: '/next.wav' }));
    for (const c of h.calls.slice(1, 4)) c.resolve(c.cmd === 'recorder_read_rpm' ? { points: [] } : block(0, 4096));
    await h.settle();
    expect(h.loads.snapshot()).toMatchObject({
      probe: { state: 'loading' },
      overview: { state: 'idle' },
      block: { state: 'idle' },
      rpm: { state: 'idle' },
    });
  });
});
