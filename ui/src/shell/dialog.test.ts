import { afterEach, describe, expect, it } from 'vitest';
import { save, save_path } from './dialog';

describe('where the save dialog opens', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('proposes the name in the folder of the source file, then in that of the last save', async () => {
    expect(save_path('a_RMS.png', '/data/pump/run.fft')).toBe('/data/pump/a_RMS.png');
    expect(save_path('a_RMS.png', '/run.fft')).toBe('/a_RMS.png');
    expect(save_path('a_RMS.png', null)).toBe('a_RMS.png');
    const answers = ['null', '"/home/engineer/Отчети/b.pdf"'];
    (globalThis as unknown as { window: unknown }).window = {
      webkit: { messageHandlers: { korvane: { postMessage: async () => answers.shift() } } },
    };
    await save({ defaultPath: 'x' });
    expect(save_path('a_RMS.png', '/data/pump/run.fft')).toBe('/data/pump/a_RMS.png');
    await save({ defaultPath: 'x' });
    expect(save_path('a_RMS.png', '/data/pump/run.fft')).toBe('/home/engineer/Отчети/a_RMS.png');
  });
});
