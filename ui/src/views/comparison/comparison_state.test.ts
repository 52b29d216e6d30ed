import { afterEach, describe, expect, it, vi } from 'vitest';
import { add_comparison_files, type AddFilesServices } from './comparison_state';
import type { ComparisonFileMetadata } from '../../types/comparison';
import { file } from '../../comparison/test_records';

// The services of one addition over a list held here; `read` answers each path.
function services(answer: string | string[] | null, read: (path: string) => Promise<ComparisonFileMetadata | null>) {
  const state = {
    files: [] as readonly ComparisonFileMetadata[],
    generation: 0,
    reads: [] as string[],
    dialogs: [] as unknown[],
  };
  const s: AddFilesServices = {
    openDialog: async (options) => {
      state.dialogs.push(options);
      return answer;
    },
    readMetadata: (path) => {
      state.reads.push(path);
      return read(path);
    },
    currentFiles: () => state.files,
    generation: () => state.generation,
    updateFiles: (update) => {
      state.files = update(state.files);
    },
  };
  return { state, s };
}

afterEach(() => vi.restoreAllMocks());

describe('adding comparison files', () => {
  it('reads new paths one after the other, skips failures and files without spectra, and sorts the list', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { state, s } = services(['/m/b.fft', '/m//a.fft', '/m/none.fft', '/m/bad.fft', '/m/c.csv'], async (path) => {
      if (path.endsWith('bad.fft')) throw 'Не може да се прочете файлът';
      return path.includes('none') ? null : file(path, [{}]);
    });
    state.files = [file('/m/a.fft', [{}])];
    await add_comparison_files(s, 'Korvane данни');
    expect(state.dialogs).toEqual([
      { multiple: true, filters: [{ name: 'Korvane данни', extensions: ['fft', 'csv', 'txt', 'wav', 'rec', 'atfx'] }] },
    ]);
    expect(state.reads).toEqual(['/m/b.fft', '/m/none.fft', '/m/bad.fft', '/m/c.csv']);
    expect(state.files.map((f) => f.path)).toEqual(['/m/a.fft', '/m/b.fft', '/m/c.csv']);
    expect(log.mock.calls).toEqual([["Skipped comparison file '/m/bad.fft':", 'Не може да се прочете файлът']]);
  });

  it('takes a single path as a list of one and does nothing when cancelled', async () => {
    const one = services('/m/x.txt', async (path) => file(path, [{}]));
    await add_comparison_files(one.s, 'data');
    expect(one.state.files.map((f) => f.path)).toEqual(['/m/x.txt']);
    const none = services(null, async (path) => file(path, [{}]));
    await add_comparison_files(none.s, 'data');
    expect([none.state.reads, none.state.files]).toEqual([[], []]);
  });

  it('adds nothing when the list is cleared while files are read', async () => {
    let release!: () => void;
    const { state, s } = services(
      ['/m/a.fft'],
      (path) => new Promise((resolve) => (release = () => resolve(file(path, [{}])))),
    );
    const running = add_comparison_files(s, 'data');
    await vi.waitFor(() => expect(state.reads).toHaveLength(1));
    state.generation += 1;
    release();
    await running;
    expect(state.files).toEqual([]);
  });

  it('drops records listed meanwhile by another addition', async () => {
    const { state, s } = services(['/m/a.fft', '/m/b.fft'], async (path) => {
      if (path.endsWith('b.fft')) state.files = [file('/m//a.fft', [{}])];
      return file(path, [{}]);
    });
    await add_comparison_files(s, 'data');
    expect(state.files.map((f) => f.path)).toEqual(['/m//a.fft', '/m/b.fft']);
  });

  it('logs a failing dialog', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { s } = services(null, async () => null);
    s.openDialog = () => Promise.reject(new Error('no dialog'));
    await add_comparison_files(s, 'data');
    expect(log.mock.calls[0][0]).toBe('Failed to select comparison files:');
  });
});
