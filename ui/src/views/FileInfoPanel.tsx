// The file-information panel at the right edge: read warnings, the file's metadata and each
// channel's data. Texts from the file are shown as text, never as markup, each isolated from its
// neighbours; they wrap here and are shown whole. The labels of a channel's fields are English in
// both languages.

import { useRef, type ReactNode } from 'react';
import type { Locale } from '../locales/types';
import type { Measurement } from '../types/measurement';
import { useModalDialog } from './use_modal_dialog';
import { ComposedText, FileText, OneLineText } from '../app/file_text';
import { isolate, message_parts } from '../format/file_text';

/** A key and its value; `fileKey`: the key is the file's own (metadata), not the page's label. */
function Entry({ k, v, wide, fileKey }: { k: string; v: string; wide?: boolean; fileKey?: boolean }): ReactNode {
  return (
    <div className={wide ? 'info-cell wide' : 'info-cell'}>
      <b>{fileKey ? <FileText text={k} /> : k}:</b> <FileText text={v} />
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
  // Names the warnings may quote, isolated where they stand.
  const names = [filePath, measurement.fileName, ...measurement.channels.map((c) => c.name)];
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
            <OneLineText
              className="file-info-name"
              parts={[{ file: measurement.fileName }]}
              title={isolate(filePath)}
            />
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
                  <li key={i}>
                    <ComposedText parts={message_parts(w, names)} />
                  </li>
                ))}
              </ul>
            </section>
          )}
          {metadata.length > 0 && (
            <section>
              <b>{t.app.fileInformation}</b>
              <div className="info-grid">
                {metadata.map(([k, v]) => (
                  <Entry key={k} k={k} v={v} fileKey />
                ))}
              </div>
            </section>
          )}
          {measurement.channels.map((c) => (
            <section key={c.id} className="channel-section">
              <b>
                {t.app.channelData} — <FileText text={c.name} />
              </b>
              <div className="info-grid">
                <Entry k="dataType" v={c.dataType} />
                <Entry k="xUnit" v={c.xUnit || '—'} />
                <Entry k="yUnit" v={c.yUnit || '—'} />
                <Entry k="amplitudeType" v={c.amplitudeType ?? '—'} />
                {'sampleRate' in c && <Entry k="sampleRate" v={c.sampleRate == null ? '' : String(c.sampleRate)} />}
                {c.description ? <Entry k="description" v={c.description} wide /> : null}
                {Object.entries(c.metadata ?? {}).map(([k, v]) => (
                  <Entry key={k} k={k} v={v} fileKey />
                ))}
              </div>
            </section>
          ))}
        </div>
      </aside>
    </>
  );
}
