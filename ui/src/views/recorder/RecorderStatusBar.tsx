// The recorder view's status bar: the sample rate, frames, block, overlap and step, a running
// block read, the statistics job's note, the RPM error and the view message.

import { useCallback, useRef, type ReactNode } from 'react';
import { group_bg } from '../../format/number_format';
import { STATUS_BAR_TEXTS as T } from '../../recorder/recorder_texts';
import { StatisticsStatus } from './StatisticsStatus';
import type { StatisticsJobOutput } from './statistics_job';
import { ComposedText } from '../../app/file_text';
import { isolated_message, message_parts } from '../../format/file_text';

export interface RecorderStatusBarProps {
  /** The sample rate, or null without metadata. */
  sampleRate: number | null;
  /** The probe's frame count, or null without a probe. */
  sampleFrames: number | null;
  blockFrames: number;
  overlap: number;
  step: number;
  blockReading: boolean;
  statistics: StatisticsJobOutput;
  rpmError: string;
  message: string;
  /** The note while the finished statistics come over (it follows the interface language). */
  preparingTable: string;
  /** Whether the bar cuts the statistics job's failure (told whenever that changes). */
  onFailureCut: (cut: boolean) => void;
}

// A ref that follows whether its element's text is wider than the room the bar gives it.
function useCut(onCut: (cut: boolean) => void): (note: HTMLSpanElement | null) => void {
  const latest = useRef(onCut);
  latest.current = onCut;
  const watch = useRef<ResizeObserver | null>(null);
  return useCallback((note: HTMLSpanElement | null) => {
    watch.current?.disconnect();
    watch.current = null;
    if (!note) {
      latest.current(false);
      return;
    }
    const check = () => latest.current(note.scrollWidth > note.clientWidth + 1);
    watch.current = new ResizeObserver(check);
    watch.current.observe(note);
    check();
  }, []);
}

export function RecorderStatusBar(p: RecorderStatusBarProps): ReactNode {
  const failureRef = useCut(p.onFailureCut);
  return (
    <div className="recorder-statusbar" data-testid="recorder-statusbar">
      <span>{T.recorder}</span>
      <span>{T.sampleRate(p.sampleRate !== null ? p.sampleRate.toFixed(2) : '—')}</span>
      <span>{T.frames(p.sampleFrames !== null ? group_bg(p.sampleFrames) : '—')}</span>
      <span>{T.block(p.blockFrames)}</span>
      <span>{T.overlap(p.overlap)}</span>
      <span>{T.step(p.step)}</span>
      {p.blockReading && <span>{T.reading}</span>}
      <StatisticsStatus job={p.statistics} preparingTable={p.preparingTable} noteRef={failureRef} />
      {p.rpmError && (
        <span className="recorder-error">
          <ComposedText parts={message_parts(T.rpmError(p.rpmError))} />
        </span>
      )}
      {p.message && (
        <span className="recorder-error" title={isolated_message(p.message)} data-testid="recorder-view-message">
          <ComposedText parts={message_parts(p.message)} />
        </span>
      )}
    </div>
  );
}
