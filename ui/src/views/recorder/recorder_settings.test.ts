import { describe, expect, it } from 'vitest';
import {
  DEFAULT_RECORDER_SETTINGS,
  asa_toggle,
  patch_recorder_settings,
  waterfall_toggle,
  type RecorderSettingsPatch,
} from './recorder_settings';

const playing = { ...DEFAULT_RECORDER_SETTINGS, autoPlay: true, position: 8192, asaMode: true };

describe('recorder settings', () => {
  it.each<[string, RecorderSettingsPatch, boolean]>([
    ['channel', { channel: 1 }, false],
    ['spectrum switch', { spectrumOn: false }, false],
    ['overlap', { overlap: 75 }, false],
    ['ASA spectrum mode', { asaSpectrumMode: 'peak' }, false],
    ['leaving the Spectrum tab', { tab: 'table' }, false],
    ['quantity', { quantity: 'V' }, true],
    ['integration floor', { integrationFloor: 2.5 }, true],
    ['an automatic step', { position: 10240 }, true],
    ['a step of the user', { position: 10240, autoPlay: false }, false],
    ['the same channel', { channel: 0 }, true],
  ])('auto play after a change of the %s', (_, patch, on) => {
    expect(patch_recorder_settings(playing, patch).autoPlay).toBe(on);
  });

  it('keeps the record when nothing changes; another block size starts at the first block', () => {
    expect(patch_recorder_settings(playing, { quantity: 'A', tab: 'spectrum' })).toBe(playing);
    expect(patch_recorder_settings(playing, { blockSize: 8192 })).toMatchObject({
      blockSize: 8192,
      position: 0,
      autoPlay: false,
    });
    expect(patch_recorder_settings(playing, { position: undefined })).toBe(playing);
  });

  it('a spectrum type other than RMS turns the ASA mode off; the ASA and 3D buttons exclude each other', () => {
    expect(patch_recorder_settings(playing, { spectrumType: 'envelope' })).toMatchObject({
      spectrumType: 'envelope',
      asaMode: false,
    });
    const envelope = {
      ...DEFAULT_RECORDER_SETTINGS,
      spectrumType: 'envelope' as const,
      waterfall: true,
      asaSpectrumMode: 'peak' as const,
    };
    expect(patch_recorder_settings(envelope, asa_toggle(envelope))).toMatchObject({
      asaMode: true,
      waterfall: false,
      spectrumType: 'rms',
      asaSpectrumMode: 'current',
    });
    expect(patch_recorder_settings(playing, waterfall_toggle(playing))).toMatchObject({
      waterfall: true,
      asaMode: false,
      autoPlay: false,
    });
  });
});
