// The recorder view's settings as one record (in memory only, reset with the view), changed by
// patches that keep its rules: a spectrum type other than RMS turns the ASA mode off, another
// block size starts at the first block, and auto play stops on every change of the channel, the
// spectrum switch, the ASA and 3D modes, the ASA spectrum mode, the block size or overlap, and
// on leaving the Spectrum tab. A patch that moves the position says itself whether auto play goes on.

import type { Quantity, SpectrumType } from '../../recorder/spectrum';
import type { BlockSpectrumSettings } from '../../recorder/block_spectrum';

/** The settings of the settings dialog. */
export interface RecorderSettings extends BlockSpectrumSettings {
  blockSize: number;
  overlap: number;
  autoPlayInterval: number;
}

export type AsaSpectrumMode = 'current' | 'linear' | 'peak' | 'combined';
export type AnalysisTab = 'spectrum' | 'table' | 'trend';

export interface RecorderViewSettings extends RecorderSettings {
  channel: number;
  spectrumOn: boolean;
  tab: AnalysisTab;
  waterfall: boolean;
  asaMode: boolean;
  asaSpectrumMode: AsaSpectrumMode;
  /** The wanted start frame of the current block (clamped to the recording where it is used). */
  position: number;
  autoPlay: boolean;
  /** The upper area's height (px) and the overview's share of its width. */
  upperHeight: number;
  leftShare: number;
}

export const DEFAULT_RECORDER_SETTINGS: RecorderViewSettings = {
  channel: 0,
  blockSize: 4096,
  overlap: 50,
  quantity: 'A' satisfies Quantity,
  spectrumType: 'rms' satisfies SpectrumType,
  envelopeQuantity: 'A',
  envelopeHpf: 500,
  envelopeLpf: 1000,
  envelopeFmax: 200,
  integrationFloor: 0,
  autoPlayInterval: 200,
  spectrumOn: true,
  tab: 'spectrum',
  waterfall: false,
  asaMode: false,
  asaSpectrumMode: 'current',
  position: 0,
  autoPlay: false,
  upperHeight: 190,
  leftShare: 0.65,
};

export type RecorderSettingsPatch = Partial<RecorderViewSettings>;

const STOPS_AUTO_PLAY: (keyof RecorderViewSettings)[] = [
  'channel',
  'spectrumOn',
  'waterfall',
  'asaMode',
  'asaSpectrumMode',
  'blockSize',
  'overlap',
];

export function patch_recorder_settings(s: RecorderViewSettings, patch: RecorderSettingsPatch): RecorderViewSettings {
  const changes = (Object.keys(patch) as (keyof RecorderViewSettings)[]).filter(
    (k) => patch[k] !== undefined && patch[k] !== s[k],
  );
  if (changes.length === 0) return s;
  const next: RecorderViewSettings = { ...s };
  for (const k of changes) (next as unknown as Record<string, unknown>)[k] = patch[k];
  if (changes.includes('spectrumType') && next.spectrumType !== 'rms') next.asaMode = false;
  if (changes.includes('blockSize')) next.position = 0;
  const stops =
    changes.some((k) => STOPS_AUTO_PLAY.includes(k)) || (changes.includes('tab') && next.tab !== 'spectrum');
  if (stops && patch.autoPlay === undefined) next.autoPlay = false;
  return next;
}

/** The ASA button: the waterfall off, RMS spectra, the ASA mode switched, its current-block spectrum. */
export const asa_toggle = (s: RecorderViewSettings): RecorderSettingsPatch => ({
  asaMode: !s.asaMode,
  waterfall: false,
  spectrumType: 'rms',
  asaSpectrumMode: 'current',
  autoPlay: false,
});

/** The 3D button: the ASA mode off, the waterfall switched. */
export const waterfall_toggle = (s: RecorderViewSettings): RecorderSettingsPatch => ({
  waterfall: !s.waterfall,
  asaMode: false,
  autoPlay: false,
});

/** A new recording: the first channel at its first block, auto play stopped. */
export const NEW_RECORDING: RecorderSettingsPatch = { channel: 0, position: 0, autoPlay: false };
