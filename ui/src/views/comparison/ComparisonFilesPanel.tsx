// The file list of the comparison: a header with add, clear and collapse buttons, then one node
// per file with a check box for each spectrum that can be ticked (on the file row for a file whose
// only spectrum has no name, else one row per named spectrum channel).

import type { ReactNode } from 'react';
import type { Locale } from '../../locales/types';
import {
  channel_row_parts,
  comparison_spectrum_id,
  comparison_spectrum_rows,
  file_level_spectrum_row,
  is_spectrum_compatible,
  named_spectrum_channels,
  type ComparisonConstraint,
  type ComparisonSpectrumRow,
} from '../../comparison/comparison_model';
import type { ComparisonFileMetadata } from '../../types/comparison';
import { ComposedText, FileText } from '../../app/file_text';
import { composed_text, isolate, type TextPart } from '../../format/file_text';

export interface ComparisonFilesPanelProps {
  labels: Locale['comparison'];
  files: readonly ComparisonFileMetadata[];
  selectedSpectrumIds: readonly string[];
  compatibilityConstraint: ComparisonConstraint | null;
  onSpectrumSelectionChange: (spectrumId: string, checked: boolean) => void;
  onAddFiles: () => void;
  onClearFiles: () => void;
  onCollapse: () => void;
}

export function ChevronIcon({ direction }: { direction: 'left' | 'right' }): ReactNode {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
      <path
        d={direction === 'left' ? 'M9 2.5L4.5 7 9 11.5' : 'M5 2.5L9.5 7 5 11.5'}
        fill="none"
        stroke="currentColor"
        strokeWidth="1.7"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}

function AddFileIcon(): ReactNode {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
      <path
        d="M3 1.5h6l3.5 3.5v4M3 1.5v13h5.5M9 1.5V5h3.5"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.3"
        strokeLinejoin="round"
      />
      <path d="M12 10.5v5M9.5 13h5" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
    </svg>
  );
}

function BinIcon(): ReactNode {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
      <path
        d="M2.5 4h11M6 4V2.5h4V4M4 4l.8 10h6.4L12 4M6.6 6.5v5M9.4 6.5v5"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.3"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function ComparisonFilesPanel(props: ComparisonFilesPanelProps): ReactNode {
  const { labels, files, selectedSpectrumIds, compatibilityConstraint, onSpectrumSelectionChange } = props;

  const spectrumRow = (
    row: ComparisonSpectrumRow,
    text: readonly TextPart[],
    className: string,
    key: string,
    title: string,
  ): ReactNode => {
    const disabled = !is_spectrum_compatible(row, compatibilityConstraint);
    return (
      <label
        key={key}
        className={`${className} comparison-spectrum-row${disabled ? ' comparison-spectrum-row--disabled' : ''}`}
        title={isolate(title)}
      >
        <input
          type="checkbox"
          checked={selectedSpectrumIds.includes(row.spectrumId)}
          disabled={disabled}
          onChange={(e) => onSpectrumSelectionChange(row.spectrumId, e.target.checked)}
        />
        <span className="comparison-row-text">
          <ComposedText parts={text} />
        </span>
      </label>
    );
  };

  return (
    <div className="comparison-file-panel">
      <div className="comparison-file-panel__header">
        <button
          type="button"
          className="comparison-panel-toggle icon-button"
          title={labels.addFiles}
          aria-label={labels.addFiles}
          onClick={props.onAddFiles}
        >
          <AddFileIcon />
        </button>
        <button
          type="button"
          className="comparison-panel-toggle icon-button"
          title={labels.clearFiles}
          aria-label={labels.clearFiles}
          disabled={files.length === 0}
          onClick={props.onClearFiles}
        >
          <BinIcon />
        </button>
        <span className="comparison-file-panel__title">{labels.filesPanel}</span>
        <button
          type="button"
          className="comparison-panel-toggle comparison-panel-toggle--hide icon-button"
          title={labels.hideFilesPanel}
          aria-label={labels.hideFilesPanel}
          onClick={props.onCollapse}
        >
          <ChevronIcon direction="left" />
        </button>
      </div>
      <div className="comparison-file-panel__list">
        {files.length === 0 ? (
          <div className="comparison-file-panel__empty">{labels.noFiles}</div>
        ) : (
          files.map((file) => {
            const fileRow = file_level_spectrum_row(file);
            if (fileRow) {
              return (
                <div key={file.path} className="comparison-file-node">
                  {spectrumRow(
                    fileRow,
                    [{ file: file.fileName }],
                    'comparison-file-row',
                    fileRow.spectrumId,
                    file.path,
                  )}
                </div>
              );
            }
            const rows = new Map(comparison_spectrum_rows(file).map((r) => [r.channelId, r]));
            return (
              <div key={file.path} className="comparison-file-node">
                <div className="comparison-file-row" title={isolate(file.path)}>
                  <span className="comparison-row-text">
                    <FileText text={file.fileName} />
                  </span>
                </div>
                {named_spectrum_channels(file).map((channel) => {
                  const row = rows.get(channel.id);
                  if (!row) return null;
                  const parts = channel_row_parts(channel);
                  return spectrumRow(
                    row,
                    parts,
                    'comparison-channel-row',
                    comparison_spectrum_id(file.path, channel.id),
                    composed_text(parts),
                  );
                })}
              </div>
            );
          })
        )}
      </div>
    </div>
  );
}
