// The recorder view's two modal dialogs: information about the recording, and its settings.

import { useRef, type ReactNode } from 'react';
import { AUTO_PLAY_INTERVALS, OVERLAPS, block_size_options } from '../../recorder/view_model';
import type { Quantity, SpectrumType } from '../../recorder/spectrum';
import type { BlockSpectrumSettings } from '../../recorder/block_spectrum';
import type { RpmResult, VibrationMetadata, WavProbe } from '../../types/recorder';
import { useModalDialog } from '../use_modal_dialog';

// The settings apply as they change, so Enter in a field closes, as "Затвори" does.
function Modal({ label, onClose, children }: { label: string; onClose: () => void; children: ReactNode }): ReactNode {
  const box = useRef<HTMLDivElement>(null);
  useModalDialog(box, { onCancel: onClose });
  return (
    <div className="recorder-dialog-backdrop" onPointerDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="recorder-dialog" role="dialog" aria-modal="true" aria-label={label} ref={box}>
        {children}
        <div className="recorder-dialog-buttons">
          <button type="button" onClick={onClose}>
            Затвори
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
    ['Файл', props.filePath],
    ['Класификация', probe?.classification ?? '—'],
    ['Канали', v ? String(v.dataChannels) : '—'],
    ['Тахоканал', v?.hasTacho ? 'Да' : 'Не'],
  ];
  if (rpm) {
    rows.push(
      ['Импулси / оборот', String(rpm.pulsesPerRevolution)],
      ['Открити импулси', String(rpm.detectedPulses)],
      ['Отхвърлени импулси', String(rpm.rejectedPulses)],
      ['Невалидни RPM интервали', String(rpm.invalidIntervals)],
      ['Валидни RPM интервали', String(rpm.validIntervals)],
      ['RPM графика', rpm.plotDecimated ? 'Намалена визуализация на целия запис' : 'Всички изчислени интервали'],
    );
  }
  if (props.rpmError) rows.push(['RPM грешка', props.rpmError]);
  rows.push(
    ['Точна Fs', v ? `${String(v.sampleRateHz)} Hz` : '—'],
    ['Продължителност', probe ? `${probe.durationSeconds.toFixed(3)} s` : '—'],
    ['koh_ версия', v ? `0x${v.kohVersion.toString(16)}` : '—'],
    ['HPF / LPF (общи от CH1)', v ? `${String(v.highPassHz)} / ${String(v.lowPassHz)} Hz` : '—'],
  );
  return (
    <Modal label="Информация за WAV" onClose={props.onClose}>
      <h2>Информация за записа</h2>
      <dl>
        {rows.map(([term, value]) => (
          <div key={term} style={{ display: 'contents' }}>
            <dt>{term}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      {(probe?.warnings ?? []).map((w, i) => (
        <p key={i}>{w}</p>
      ))}
    </Modal>
  );
}

export interface RecorderSettings extends BlockSpectrumSettings {
  blockSize: number;
  overlap: number;
  autoPlayInterval: number;
}

export interface SettingsHandlers {
  blockSize(size: number): void;
  overlap(overlap: number): void;
  quantity(q: Quantity): void;
  spectrumType(t: SpectrumType): void;
  set(change: Partial<Pick<RecorderSettings, 'envelopeQuantity' | 'envelopeHpf' | 'envelopeLpf' | 'envelopeFmax' | 'integrationFloor' | 'autoPlayInterval'>>): void;
}

const shown = (v: number) => (Number.isFinite(v) ? v : '');

export function SettingsDialog(props: {
  settings: RecorderSettings;
  totalFrames: number;
  blockFrames: number;
  sampleRate: number;
  on: SettingsHandlers;
  onClose: () => void;
}): ReactNode {
  const { settings: s, on, blockFrames: B, sampleRate: fs } = props;
  return (
    <Modal label="Настройки на Recorder" onClose={props.onClose}>
      <h2>Recorder Settings</h2>
      <div className="recorder-settings-grid">
        <label>
          Времевия блок
          <select value={s.blockSize} onChange={(e) => on.blockSize(Number(e.target.value))}>
            {block_size_options(props.totalFrames, s.blockSize).map((size) => (
              <option key={size} value={size}>
                {size}
              </option>
            ))}
          </select>
        </label>
        <label>
          Припокриване
          <select value={s.overlap} onChange={(e) => on.overlap(Number(e.target.value))}>
            {OVERLAPS.map((o) => (
              <option key={o} value={o}>
                {o}%
              </option>
            ))}
          </select>
        </label>
        <p className="recorder-hint recorder-wide">
          AVV-711 WAV не съдържа размер на FFT блок; начална стойност: 4096 (условна). Продължителност: {(B / fs).toFixed(3)} s; Δf:{' '}
          {(fs / B).toFixed(3)} Hz.
        </p>
        <label>
          Величина A / V / D
          <select value={s.quantity} onChange={(e) => on.quantity(e.target.value as Quantity)}>
            <option value="A">A · Ускорение</option>
            <option value="V">V · Скорост</option>
            <option value="D">D · Преместване</option>
          </select>
        </label>
        <label>
          Вид спектър
          <select value={s.spectrumType} onChange={(e) => on.spectrumType(e.target.value as SpectrumType)}>
            <option value="rms">RMS</option>
            <option value="auto_power">Auto Power</option>
            <option value="envelope">Envelope Spectrum</option>
          </select>
        </label>
        {s.spectrumType === 'envelope' && (
          <>
            <label>
              Envelope Analysis
              <select value={s.envelopeQuantity} onChange={(e) => on.set({ envelopeQuantity: e.target.value as 'A' | 'V' })}>
                <option value="A">A · Ускорение</option>
                <option value="V">V · Скорост</option>
              </select>
            </label>
            <label>
              Fmax [Hz]
              <input type="number" min={0} value={shown(s.envelopeFmax)} onChange={(e) => on.set({ envelopeFmax: e.target.valueAsNumber })} />
            </label>
            <label>
              Envelope HPF [Hz]
              <input type="number" min={0} value={shown(s.envelopeHpf)} onChange={(e) => on.set({ envelopeHpf: e.target.valueAsNumber })} />
            </label>
            <label>
              Envelope LPF [Hz]
              <input type="number" min={0} value={shown(s.envelopeLpf)} onChange={(e) => on.set({ envelopeLpf: e.target.valueAsNumber })} />
            </label>
            <p className="recorder-hint recorder-wide">
              Hilbert · A/V (D не се използва) · лентата се ограничава от Fs/2 и общите HPF/LPF от CH1. Fmax ≤ ширината на действителната
              лента. RMS е на AC обвивката преди Hann.
            </p>
          </>
        )}
        <p className="recorder-hint recorder-wide">
          RMS и Auto Power (RMS²) · Hann · премахване на средната стойност. A/V/D важи за Spectrum, Table и Trend; времевите графики остават в
          оригиналната величина. Table: без прозорец; спектър: Hann. HPF/LPF от CH1 се приемат за общи настройки за всички канали.
        </p>
        <label>
          Integration [Hz]
          <IntegrationField value={s.integrationFloor} onChange={(v) => on.set({ integrationFloor: v })} />
        </label>
        <label>
          Auto Play интервал
          <select value={s.autoPlayInterval} onChange={(e) => on.set({ autoPlayInterval: Number(e.target.value) })}>
            {AUTO_PLAY_INTERVALS.map((ms) => (
              <option key={ms} value={ms}>
                {ms} ms
              </option>
            ))}
          </select>
        </label>
        <p className="recorder-hint recorder-wide">Integration: 0 = автоматично (Δf и общият HPF от CH1). Не намалява границата от файла.</p>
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
