// The recorder view's toolbar: open, information, the channel list, settings, the spectrum
// switch "S" and, while the spectrum is on, the transport (auto play, a step forward, the
// position slider, a step back).

import type { ReactNode } from 'react';
import { position_percent, slider_position, slider_value } from '../../recorder/block_geometry';
import { RECORDER_TEXTS, TOOLBAR_TEXTS as T } from '../../recorder/recorder_texts';
import type { RecorderSettingsPatch, RecorderViewSettings } from './recorder_settings';

export interface RecorderToolbarProps {
  settings: RecorderViewSettings;
  onChange: (patch: RecorderSettingsPatch) => void;
  /** The recording's data channels; null without metadata (the list is then disabled). */
  channelCount: number | null;
  /** The current block's start and the last start. */
  start: number;
  lastStart: number;
  transportDisabled: boolean;
  onOpen: () => void;
  onInfo: () => void;
  onSettings: () => void;
  onStep: (direction: 1 | -1) => void;
  onTogglePlay: () => void;
}

function FolderIcon(): ReactNode {
  return (
    <svg width="22" height="22" viewBox="0 0 20 20" aria-hidden="true">
      <path d="M2 5.5h5l1.6 1.8H18v8.7H2z" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinejoin="round" />
      <path d="M2 8.5h16" stroke="currentColor" strokeWidth="1.2" />
    </svg>
  );
}

export function RecorderToolbar(p: RecorderToolbarProps): ReactNode {
  const { settings: s, start, lastStart, transportDisabled } = p;
  return (
    <div className="recorder-toolbar">
      <button type="button" className="recorder-open-button" title={T.open} aria-label={T.open} onClick={p.onOpen}>
        <FolderIcon />
      </button>
      <button type="button" title={T.info} aria-label={T.info} onClick={p.onInfo}>
        ⓘ
      </button>
      <select
        aria-label={T.channel}
        value={p.channelCount !== null ? s.channel : 0}
        disabled={p.channelCount === null}
        onChange={(ev) => p.onChange({ channel: Number(ev.target.value) })}
      >
        {p.channelCount !== null ? (
          Array.from({ length: p.channelCount }, (_, i) => (
            <option key={i} value={i}>
              {RECORDER_TEXTS.channel(i + 1)}
            </option>
          ))
        ) : (
          <option value={0}>{RECORDER_TEXTS.channel(1)}</option>
        )}
      </select>
      <button type="button" title={T.settings} aria-label={T.settings} onClick={p.onSettings}>
        ⚙
      </button>
      <button
        type="button"
        title={T.spectrum}
        aria-pressed={s.spectrumOn}
        className={s.spectrumOn ? 'is-active' : undefined}
        onClick={() => p.onChange({ spectrumOn: !s.spectrumOn })}
      >
        S
      </button>
      {s.spectrumOn && (
        <div className="recorder-transport">
          <button
            type="button"
            aria-label={s.autoPlay ? T.pause : T.autoPlay}
            title={s.autoPlay ? T.pause : T.autoPlay}
            disabled={transportDisabled}
            onClick={p.onTogglePlay}
          >
            {s.autoPlay ? 'Ⅱ' : '▶'}
          </button>
          <button
            type="button"
            title={T.stepRight}
            aria-label={T.stepRight}
            disabled={transportDisabled}
            onClick={() => p.onStep(1)}
          >
            ▶|
          </button>
          <label className="recorder-slider">
            <span>{position_percent(start, lastStart)}%</span>
            <input
              type="range"
              min={0}
              max={1000}
              value={slider_value(start, lastStart)}
              aria-label={T.position}
              disabled={transportDisabled}
              onChange={(ev) =>
                p.onChange({ position: slider_position(Number(ev.target.value), lastStart), autoPlay: false })
              }
            />
          </label>
          <button
            type="button"
            title={T.stepLeft}
            aria-label={T.stepLeft}
            disabled={transportDisabled}
            onClick={() => p.onStep(-1)}
          >
            |◀
          </button>
        </div>
      )}
    </div>
  );
}
