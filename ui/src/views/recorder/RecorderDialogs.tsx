// The recorder view's two modal dialogs: information about the recording, and its settings.

import { useRef, type ReactNode } from 'react';
import { AUTO_PLAY_INTERVALS, OVERLAPS, block_size_options } from '../../recorder/settings_choices';
import type { Quantity, SpectrumType } from '../../recorder/spectrum';
import type { RecorderSettings } from './recorder_settings';
import type { RpmResult, VibrationMetadata, WavProbe } from '../../types/recorder';
import { DIALOG_TEXTS as T, RECORDER_TEXTS } from '../../recorder/recorder_texts';
import { useModalDialog } from '../use_modal_dialog';
import { ComposedText } from '../../app/file_text';
import { message_parts } from '../../format/file_text';

// The settings apply as they change, so Enter in a field closes, as the close button does.
function Modal({ label, onClose, children }: { label: string; onClose: () => void; children: ReactNode }): ReactNode {
  const box = useRef<HTMLDivElement>(null);
  useModalDialog(box, { onCancel: onClose });
  return (
    <div className="recorder-dialog-backdrop" onPointerDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="recorder-dialog" role="dialog" aria-modal="true" aria-label={label} ref={box}>
        {children}
        <div className="recorder-dialog-buttons">
          <button type="button" onClick={onClose}>
            {T.close}
          </button>
        </div>
      </div>
    </div>
  );
}

export function InfoDialog(props: {
  filePath: string;
  probe: WavProbe | null;
  rpm: RpmResult | null;
  rpmError: string;
  onClose: () => void;
}): ReactNode {
  const { probe, rpm } = props;
  const v: VibrationMetadata | null = probe?.vibration ?? null;
  const rows: [string, string][] = [
    [T.file, props.filePath],
    [T.classification, probe?.classification ?? '—'],
    [T.channels, v ? String(v.dataChannels) : '—'],
    [T.tacho, v?.hasTacho ? T.yes : T.no],
  ];
  if (rpm) {
    rows.push(
      [T.pulsesPerRevolution, String(rpm.pulsesPerRevolution)],
      [T.detectedPulses, String(rpm.detectedPulses)],
      [T.rejectedPulses, String(rpm.rejectedPulses)],
      [T.invalidIntervals, String(rpm.invalidIntervals)],
      [T.validIntervals, String(rpm.validIntervals)],
      [T.rpmPlot, rpm.plotDecimated ? T.rpmPlotDecimated : T.rpmPlotWhole],
    );
  }
  if (props.rpmError) rows.push([T.rpmError, props.rpmError]);
  rows.push(
    [T.sampleRate, v ? `${String(v.sampleRateHz)} Hz` : '—'],
    [T.duration, probe ? `${probe.durationSeconds.toFixed(3)} s` : '—'],
    [T.kohVersion, v ? `0x${v.kohVersion.toString(16)}` : '—'],
    [T.filters, v ? `${String(v.highPassHz)} / ${String(v.lowPassHz)} Hz` : '—'],
  );
  return (
    <Modal label={T.info} onClose={props.onClose}>
      <h2>{T.infoHeading}</h2>
      <dl>
        {rows.map(([term, value]) => (
          <div key={term} style={{ display: 'contents' }}>
            <dt>{term}</dt>
            <dd>
              <ComposedText parts={message_parts(value, [props.filePath])} />
            </dd>
          </div>
        ))}
      </dl>
      {(probe?.warnings ?? []).map((w, i) => (
        <p key={i}>
          <ComposedText parts={message_parts(w, [props.filePath])} />
        </p>
      ))}
    </Modal>
  );
}

export interface SettingsHandlers {
  blockSize(size: number): void;
  overlap(overlap: number): void;
  quantity(q: Quantity): void;
  spectrumType(t: SpectrumType): void;
  set(
    change: Partial<
      Pick<
        RecorderSettings,
        'envelopeQuantity' | 'envelopeHpf' | 'envelopeLpf' | 'envelopeFmax' | 'integrationFloor' | 'autoPlayInterval'
      >
    >,
  ): void;
}

const shown = (v: number) => (Number.isFinite(v) ? v : '');
const quantity_option = (q: Quantity) => T.quantityOption(q, RECORDER_TEXTS.quantityNames[q]);

export function SettingsDialog(props: {
  settings: RecorderSettings;
  totalFrames: number;
  blockFrames: number;
  sampleRate: number;
  on: SettingsHandlers;
  onClose: () => void;
}): ReactNode {
  const { settings, on, blockFrames, sampleRate: fs } = props;
  return (
    <Modal label={T.settings} onClose={props.onClose}>
      <h2>{T.settingsHeading}</h2>
      <div className="recorder-settings-grid">
        <label>
          {T.blockSize}
          <select value={settings.blockSize} onChange={(e) => on.blockSize(Number(e.target.value))}>
            {block_size_options(props.totalFrames, settings.blockSize).map((size) => (
              <option key={size} value={size}>
                {size}
              </option>
            ))}
          </select>
        </label>
        <label>
          {T.overlap}
          <select value={settings.overlap} onChange={(e) => on.overlap(Number(e.target.value))}>
            {OVERLAPS.map((o) => (
              <option key={o} value={o}>
                {o}%
              </option>
            ))}
          </select>
        </label>
        <p className="recorder-hint recorder-wide">
          {T.blockHint((blockFrames / fs).toFixed(3), (fs / blockFrames).toFixed(3))}
        </p>
        <label>
          {T.quantity}
          <select value={settings.quantity} onChange={(e) => on.quantity(e.target.value as Quantity)}>
            <option value="A">{quantity_option('A')}</option>
            <option value="V">{quantity_option('V')}</option>
            <option value="D">{quantity_option('D')}</option>
          </select>
        </label>
        <label>
          {T.spectrumType}
          <select value={settings.spectrumType} onChange={(e) => on.spectrumType(e.target.value as SpectrumType)}>
            <option value="rms">{T.spectrumTypes.rms}</option>
            <option value="auto_power">{T.spectrumTypes.auto_power}</option>
            <option value="envelope">{T.spectrumTypes.envelope}</option>
          </select>
        </label>
        {settings.spectrumType === 'envelope' && (
          <>
            <label>
              {T.envelope}
              <select
                value={settings.envelopeQuantity}
                onChange={(e) => on.set({ envelopeQuantity: e.target.value as 'A' | 'V' })}
              >
                <option value="A">{quantity_option('A')}</option>
                <option value="V">{quantity_option('V')}</option>
              </select>
            </label>
            <label>
              {T.fmax}
              <input
                type="number"
                min={0}
                value={shown(settings.envelopeFmax)}
                onChange={(e) => on.set({ envelopeFmax: e.target.valueAsNumber })}
              />
            </label>
            <label>
              {T.envelopeHpf}
              <input
                type="number"
                min={0}
                value={shown(settings.envelopeHpf)}
                onChange={(e) => on.set({ envelopeHpf: e.target.valueAsNumber })}
              />
            </label>
            <label>
              {T.envelopeLpf}
              <input
                type="number"
                min={0}
                value={shown(settings.envelopeLpf)}
                onChange={(e) => on.set({ envelopeLpf: e.target.valueAsNumber })}
              />
            </label>
            <p className="recorder-hint recorder-wide">{T.envelopeHint}</p>
          </>
        )}
        <p className="recorder-hint recorder-wide">{T.spectrumHint}</p>
        <label>
          {T.integration}
          <IntegrationField value={settings.integrationFloor} onChange={(v) => on.set({ integrationFloor: v })} />
        </label>
        <label>
          {T.autoPlayInterval}
          <select
            value={settings.autoPlayInterval}
            onChange={(e) => on.set({ autoPlayInterval: Number(e.target.value) })}
          >
            {AUTO_PLAY_INTERVALS.map((ms) => (
              <option key={ms} value={ms}>
                {ms} ms
              </option>
            ))}
          </select>
        </label>
        <p className="recorder-hint recorder-wide">{T.integrationHint}</p>
      </div>
    </Modal>
  );
}

// Only a finite value of at least 0 is taken; other entries leave the setting as it was.
function IntegrationField({ value, onChange }: { value: number; onChange: (v: number) => void }): ReactNode {
  return (
    <input
      type="number"
      min={0}
      step={0.5}
      defaultValue={value}
      onChange={(e) => {
        const v = e.target.valueAsNumber;
        if (Number.isFinite(v) && v >= 0) onChange(v);
      }}
    />
  );
}
