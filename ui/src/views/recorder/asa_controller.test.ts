import { describe, expect, it } from 'vitest';
import { AsaJobController, type AsaJobState } from './asa_controller';
import {
  check_asa_request,
  fetch_asa_spectra,
  next_sort,
  request_asa_presentation,
  sort_asa_rows,
  type AsaRow,
  type AsaSort,
} from './asa';
import type { AsaPresentation, AsaProgress, AsaRequest } from '../../types/asa';

const REQUEST: AsaRequest = {
  filePath: '/r.wav',
  blockFrames: 4096,
  stepFrames: 2048,
  target: 'A',
  bandLowHz: 1,
  bandHighHz: 10000,
  integrationFloorHz: 0,
};
const RESULT: AsaPresentation = { schemaVersion: '1.0', algorithmVersion: '6.2B', channels: [] };
const flush = () => new Promise((r) => setTimeout(r, 0));

// A controller over a runner whose jobs the test settles by hand.
function harness({ cancelFails = 0 } = {}) {
  const states: AsaJobState[] = [];
  const cancels: string[] = [];
  const jobs: {
    id: string;
    progress: (m: AsaProgress) => void;
    resolve: (r: AsaPresentation) => void;
    reject: (e: unknown) => void;
  }[] = [];
  let ids = 0;
  let failures = cancelFails;
  const controller = new AsaJobController(
    (_r, id, progress) => new Promise((resolve, reject) => jobs.push({ id, progress, resolve, reject })),
    async (id) => {
      cancels.push(id);
      if (failures-- > 0) throw 'no registry';
    },
    () => `job-${++ids}`,
    (s) => states.push(s),
  );
  const progress = (job: number, percent: number, jobId = jobs[job].id): AsaProgress => {
    const m: AsaProgress = { jobId, stage: 'spectra', percent, blocks: null };
    jobs[job].progress(m);
    return m;
  };
  return { controller, states, cancels, jobs, progress };
}

describe('AsaJobController', () => {
  it('reports running, accepted progress and the result; equal percentages still pass', async () => {
    const h = harness();
    h.controller.start(REQUEST);
    h.controller.start(REQUEST); // ignored while a job is current
    expect(h.jobs).toHaveLength(1);
    const a = h.progress(0, 40);
    h.progress(0, 38); // lower: ignored
    h.progress(0, 50, 'other-job'); // another job: ignored
    const b = h.progress(0, 40);
    h.jobs[0].resolve(RESULT);
    await flush();
    expect(h.states).toEqual([
      { kind: 'running', progress: null },
      { kind: 'running', progress: a },
      { kind: 'running', progress: b },
      { kind: 'complete', result: RESULT },
    ]);
    h.controller.start(REQUEST);
    expect(h.jobs[1].id).toBe('job-2');
  });

  it('sends a cancel asked before any progress with the first accepted message, and discards a late result', async () => {
    const h = harness();
    h.controller.start(REQUEST);
    h.controller.cancel();
    h.controller.cancel();
    expect(h.cancels).toEqual([]);
    h.progress(0, 0);
    h.progress(0, 5);
    expect(h.cancels).toEqual(['job-1']);
    h.jobs[0].resolve(RESULT);
    await flush();
    expect(h.states).toEqual([
      { kind: 'running', progress: null },
      { kind: 'cancelling', progress: null },
      { kind: 'cancelled' },
    ]);
  });

  it('sends a failed cancel again with the next accepted message', async () => {
    const h = harness({ cancelFails: 1 });
    h.controller.start(REQUEST);
    h.progress(0, 10);
    h.controller.cancel();
    await flush();
    h.progress(0, 12);
    await flush();
    h.progress(0, 14);
    expect(h.cancels).toEqual(['job-1', 'job-1']);
  });

  it.each([
    ['ASA analysis cancelled', { kind: 'cancelled' }],
    ['Empty or duplicate ASA job ID', { kind: 'error', error: 'Empty or duplicate ASA job ID' }],
    [new Error('ASA: missing WAV file path'), { kind: 'error', error: 'Error: ASA: missing WAV file path' }],
  ])('turns the failure %s into its state', async (failure, state) => {
    const h = harness();
    h.controller.start(REQUEST);
    h.jobs[0].reject(failure);
    await flush();
    expect(h.states.at(-1)).toEqual(state);
  });

  it('reports nothing after detach and still cancels the job', async () => {
    const h = harness();
    h.controller.start(REQUEST);
    h.controller.detach();
    h.progress(0, 3);
    h.jobs[0].resolve(RESULT);
    await flush();
    expect(h.states).toEqual([{ kind: 'running', progress: null }]);
    expect(h.cancels).toEqual(['job-1']);
  });
});

describe('ASA requests', () => {
  it.each([
    [{ filePath: '' }, 'ASA: missing WAV file path'],
    [{ stepFrames: 0 }, 'ASA: invalid FFT block/step frames'],
    [{ blockFrames: 3, stepFrames: 1 }, 'ASA: invalid FFT block/step frames'],
    [{ stepFrames: 4097 }, 'ASA: invalid FFT block/step frames'],
    [{ blockFrames: 4096.5 }, 'ASA: invalid FFT block/step frames'],
    [{ bandLowHz: -1 }, 'ASA: invalid frequency setting'],
    [{ integrationFloorHz: NaN }, 'ASA: invalid frequency setting'],
  ])('refuses %j without a command', async (over, message) => {
    const calls: string[] = [];
    const invoke = async <T>(cmd: string) => {
      calls.push(cmd);
      return null as T;
    };
    await expect(
      request_asa_presentation(
        { ...REQUEST, ...over },
        'j',
        () => {},
        invoke,
        () => ({ close() {} }),
      ),
    ).rejects.toThrow(message);
    expect(calls).toEqual([]);
    expect(() => check_asa_request(REQUEST)).not.toThrow();
  });

  it('sends the request with the job id and its channel, and checks the payload version', async () => {
    const sent: Record<string, unknown>[] = [];
    let closed = 0;
    const reply =
      (algorithmVersion: string) =>
      async <T>(_cmd: string, args: Record<string, unknown>) => {
        sent.push(args);
        return { ...RESULT, algorithmVersion } as T;
      };
    const channel = () => ({ close: () => closed++, toJSON: () => '__CHANNEL__:7' });
    await expect(request_asa_presentation(REQUEST, 'j1', () => {}, reply('6.2B'), channel)).resolves.toEqual(RESULT);
    expect(JSON.parse(JSON.stringify(sent[0]))).toEqual({ ...REQUEST, jobId: 'j1', progress: '__CHANNEL__:7' });
    await expect(request_asa_presentation(REQUEST, 'j2', () => {}, reply('6.2A'), channel)).rejects.toThrow(
      'ASA: unsupported presentation payload version',
    );
    expect(closed).toBe(2);
  });

  const entry = {
    channelIndex: 0,
    frequenciesHz: [1, 2],
    peakHold: [1, 2],
    linearAverage: [1, 1],
    blockCount: 3,
    frequencyResolutionHz: 1,
    integrationFloorHz: null,
    unit: 'm/s²',
  };
  it.each([
    [[], 'ASA: няма спектрални данни.'],
    [null, 'ASA: няма спектрални данни.'],
    [[{ ...entry, peakHold: [1] }], 'ASA: невалидни спектрални данни от backend.'],
    [[{ ...entry, blockCount: 0 }], 'ASA: невалидни спектрални данни от backend.'],
    [[{ ...entry, frequencyResolutionHz: 0 }], 'ASA: невалидни спектрални данни от backend.'],
    [[{ ...entry, frequenciesHz: [], peakHold: [], linearAverage: [] }], 'ASA: невалидни спектрални данни от backend.'],
  ])('refuses the spectra reply %j', async (reply, message) => {
    await expect(fetch_asa_spectra(REQUEST, async <T>() => reply as T)).rejects.toThrow(message);
  });
});

describe('sort_asa_rows', () => {
  const row = (id: string, energy: number | null, kind: AsaRow['kind'] = 'independent'): AsaRow => ({
    kind,
    group: {
      id,
      class: kind,
      referenceFrequencyHz: 1,
      memberCount: 1,
      groupEnergyPercent: energy,
      priorityScore: null,
      reviewInterestScore: null,
      significantUncoveredEnergy: false,
      memberPeaks: [],
    },
  });
  const rows = [row('a', 5), row('b', null), row('c', 1, 'related'), row('d', 5), row('e', NaN)];
  const ids = (sort: AsaSort) =>
    sort_asa_rows(rows, sort)
      .map((r) => r.group.id)
      .join('');
  it('sorts stably with missing values last both ways, and the third press restores the order', () => {
    let sort: AsaSort = null;
    const seen: string[] = [];
    for (let i = 0; i < 3; i++) {
      sort = next_sort(sort, 'groupEnergyPercent');
      seen.push(ids(sort));
    }
    expect(seen).toEqual(['cadbe', 'adcbe', 'abcde']);
    expect(next_sort({ column: 'groupEnergyPercent', direction: 'desc' }, 'referenceFrequencyHz')).toEqual({
      column: 'referenceFrequencyHz',
      direction: 'asc',
    });
  });
});
