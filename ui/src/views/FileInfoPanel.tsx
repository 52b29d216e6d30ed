// The file-information panel at the right edge: read warnings, the file's metadata and each
// channel's data. Texts from the file are shown as text, never as markup. The labels of a
// channel's fields are English in both languages.

import { useRef, type ReactNode } from 'react';
import type { Locale } from '../locales/types';
import type { Measurement } from '../types/measurement';
import { useModalDialog } from './use_modal_dialog';

function Entry({ k, v, wide }: { k: string; v: string; wide?: boolean }): ReactNode {
  return (
    <div className={wide ? 'info-cell wide' : 'info-cell'}>
      <b>{k}:</b> {v}
    </div>
  );
}

export function FileInfoPanel({
  t,
  measurement,
  filePath,
  onClose,
}: {
  t: Locale;
  measurement: Measurement;
  filePath: string;
  onClose: () => void;
}): ReactNode {
  const warnings = measurement.warnings ?? [];
  const metadata = Object.entries(measurement.metadata ?? {});
  const box = useRef<HTMLElement>(null);
  useModalDialog(box, { onCancel: onClose });
  return (
    <>
      <div className="file-info-layer" onClick={onClose} />
      <aside className="file-info-panel" role="dialog" aria-modal="true" aria-label={t.app.fileInfo} ref={box}>
        <div className="file-info-head">
          <span className="info-badge">i</span>
          <div className="file-info-titles">
            <b>{t.app.fileInfo}</b>
            <div className="file-info-name" title={filePath}>
              {measurement.fileName}
            </div>
          </div>
          <button type="button" className="close-button" title={t.app.close} onClick={onClose}>
            ×
          </button>
        </div>
        <div className="file-info-body">
          {warnings.length > 0 && (
            <section className="warning-section">
              <b>{t.app.readWarnings}</b>
              <ul>
                {warnings.map((w, i) => (
                  <li key={i}>{w}</li>
                ))}
              </ul>
            </section>
          )}
          {metadata.length > 0 && (
            <section>
              <b>{t.app.fileInformation}</b>
              <div className="info-grid">
                {metadata.map(([k, v]) => (
                  <Entry key={k} k={k} v={v} />
                ))}
              </div>
            </section>
          )}
          {measurement.channels.map((c) => (
            <section key={c.id} className="channel-section">
              <b>
                {t.app.channelData} — {c.name}
              </b>
              <div className="info-grid">
                <Entry k="dataType" v={c.dataType} />
                <Entry k="xUnit" v={c.xUnit || '—'} />
                <Entry k="yUnit" v={c.yUnit || '—'} />
                <Entry k="amplitudeType" v={c.amplitudeType ?? '—'} />
                {'sampleRate' in c && <Entry k="sampleRate" v={c.sampleRate == null ? '' : String(c.sampleRate)} />}
                {c.description ? <Entry k="description" v={c.description} wide /> : null}
                {Object.entries(c.metadata ?? {}).map(([k, v]) => (
                  <Entry key={k} k={k} v={v} />
                ))}
              </div>
            </section>
          ))}
        </div>
      </aside>
    </>
  );
}
