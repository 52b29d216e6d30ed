import { describe, expect, it } from 'vitest';
import {
  INITIAL_PAGE,
  reset_for_new_file,
  with_analysis_results,
  with_mode_toggled,
  with_one_x_entry,
  with_patch,
  type PageState,
} from './page_state';
import { read_viewer_file } from './measurement_opener';
import type { InvokeCommand, InvokeRawCommand } from '../app/backend';
import type { Measurement, MeasurementChannel, RucdMeasurement } from '../types/measurement';
import type { FrequencyAnalysisResult } from '../types/frequency_analysis';

const channel = (id: string, dataType: string): MeasurementChannel => ({
  id,
  name: id,
  dataType,
  x: [0, 1],
  y: [0, 1],
});
const measurement: Measurement = {
  fileName: 'b.fft',
  channels: [channel('t1', 'time'), channel('s1', 'spectrum'), channel('s2', 'spectrum'), channel('r', 'rpm')],
};
const rucd: RucdMeasurement = { rpm: [600], channels: [], amplitudeType: 'Peak', parameter: 'velocity', unit: 'mm/s' };
const result = { significantPeaks: [] } as unknown as FrequencyAnalysisResult;
// A page with another file open, its analysis and a typed 1X.
const busy: PageState = {
  ...INITIAL_PAGE,
  mode: 'compare',
  filePath: '/a.fft',
  measurement: { fileName: 'a.fft', channels: [] },
  oneXEntry: '1500',
  rotationStatus: 'measured',
  analysisOpen: true,
  analysisChannelId: 's9',
  analysisResults: { s9: result },
  recorderPath: '/r.wav',
};

describe('the reset for a new file', () => {
  it('a measurement replaces the open file, empties the 1X entry and the analysis, shows all its channels', () => {
    const { page, settings } = reset_for_new_file({ kind: 'measurement', path: '/b.fft', measurement });
    const next = { ...busy, ...page };
    expect(next).toEqual({
      ...busy,
      mode: 'normal',
      filePath: '/b.fft',
      measurement,
      rucd: null,
      oneXEntry: '',
      rotationStatus: 'entered',
      analysisOpen: false,
      analysisChannelId: '',
      analysisResults: {},
    });
    expect(settings).toEqual({ visibleIds: { time: ['t1'], spectrum: ['s1', 's2'], auxiliary: ['r'] } });
  });

  it('a RUCD run clears the measurement and hides the running-speed row, keeping the 1X entry', () => {
    const { page, settings } = reset_for_new_file({ kind: 'rucd', path: '/run.csv', rucd });
    expect({ ...busy, ...page }).toEqual({
      ...busy,
      mode: 'normal',
      filePath: '/run.csv',
      measurement: null,
      rucd,
      analysisOpen: false,
      analysisChannelId: '',
      analysisResults: {},
    });
    expect(settings).toEqual({ visibleIds: { time: [], spectrum: [], auxiliary: [] }, rotationControls: false });
  });

  it('an edit of the 1X entry keeps the text as typed, drops the results and is counted; empty results are one map', () => {
    const edited = with_one_x_entry(busy, '987.');
    expect(edited).toMatchObject({ oneXEntry: '987.', oneXEdits: busy.oneXEdits + 1, analysisResults: {} });
    expect(with_one_x_entry(edited, '987.')).toBe(edited);
    // Typed back to the text it had: the results are gone all the same, so the edits count.
    const back = with_one_x_entry(with_one_x_entry(busy, '150'), '1500');
    expect(back).toMatchObject({ oneXEntry: '1500', oneXEdits: busy.oneXEdits + 2, analysisResults: {} });
    expect(with_one_x_entry(edited, '987.5').analysisResults).toBe(edited.analysisResults);
    expect(with_analysis_results(edited, {})).toBe(edited);
    expect(with_analysis_results(edited, { s1: result }).analysisResults).toEqual({ s1: result });
  });
});

describe('changes of the record', () => {
  it('a patch that changes nothing keeps the record itself', () => {
    expect(with_patch(busy, { mode: 'compare', oneXEntry: '1500' })).toBe(busy);
    expect(with_patch(busy, {})).toBe(busy);
    expect(with_patch(busy, { mode: 'normal' })).toEqual({ ...busy, mode: 'normal' });
  });

  it.each([
    // mode, file information open, button → mode, file information open
    ['normal', true, 'compare', 'compare', false],
    ['compare', false, 'compare', 'normal', false],
    ['recorder', true, 'compare', 'compare', false],
    ['normal', true, 'recorder', 'recorder', true],
    ['recorder', false, 'recorder', 'normal', false],
    ['compare', false, 'recorder', 'recorder', false],
  ] as const)('in %s mode (file information %s) the %s button', (mode, info, button, next, nextInfo) => {
    const page = { ...busy, mode, fileInfoOpen: info };
    expect(with_mode_toggled(page, button)).toEqual({ ...page, mode: next, fileInfoOpen: nextInfo });
  });
});

describe('reading a file for the viewer', () => {
  // A stand-in back end: each command answers from the table, or refuses with its message.
  const backend = (answers: Record<string, unknown>) => {
    const calls: string[] = [];
    const invoke = ((cmd: string) => {
      calls.push(cmd);
      return cmd in answers ? Promise.resolve(answers[cmd]) : Promise.reject(`${cmd} refused`);
    }) as InvokeCommand;
    // A transport that hands the reply over parsed.
    const invokeRaw: InvokeRawCommand = (cmd, args) => invoke(cmd, args).then((value) => ({ value }));
    return { invoke, invokeRaw, calls };
  };

  it.each([
    ['/d/run.csv', { read_rucd: rucd }, ['read_rucd'], { kind: 'rucd', path: '/d/run.csv', rucd }],
    ['/d/plain.csv', { read_fft_csv: { data: [] } }, ['read_rucd', 'read_fft_csv'], { kind: 'measurement' }],
    ['/d/plain.TXT', { read_rucd: rucd, read_fft_csv: { data: [] } }, ['read_fft_csv'], { kind: 'measurement' }],
    ['D:\\Data\\PUMP.FFT', { read_txv_fft: measurement }, ['read_txv_fft'], { kind: 'measurement', measurement }],
    ['/d/run.atfx', { read_ci_record: measurement }, ['read_ci_record'], { kind: 'measurement', measurement }],
  ])('%s', async (path, answers, commands, want) => {
    const b = backend(answers);
    expect(await read_viewer_file(path, 'Неподдържан файлов формат', b)).toMatchObject(want);
    expect(b.calls).toEqual(commands);
  });

  it.each([
    ['/d/run.wav', {}, 'read_rucd refused'],
    ['/d/plain.csv', {}, 'read_fft_csv refused'],
    ['/d/archive.tar.gz', {}, new Error('Неподдържан файлов формат: .gz')],
  ])('%s fails', async (path, answers, failure) => {
    await expect(read_viewer_file(path, 'Неподдържан файлов формат', backend(answers))).rejects.toEqual(failure);
  });
});
