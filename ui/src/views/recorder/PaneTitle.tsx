// A pane's title line (class `recorder-pane-title`): its head (the page's words and texts from
// files) and its small notes after it, on one line, cut with an ellipsis where the pane is narrow
// and whole in its tooltip.

import type { ReactNode } from 'react';
import { ComposedText } from '../../app/file_text';
import { composed_text, type TextPart } from '../../format/file_text';

export interface PaneNote {
  text: string;
  colour?: string;
}

/** The whole text of a title: the head, then each note after a blank. */
export const pane_title_text = (head: readonly TextPart[], notes: readonly PaneNote[]): string =>
  [composed_text(head), ...notes.map((n) => n.text)].join(' ');

export function PaneTitle({
  head,
  notes,
  testId,
}: {
  head: readonly TextPart[];
  notes: readonly PaneNote[];
  testId: string;
}): ReactNode {
  return (
    <div className="recorder-pane-title" data-testid={testId} title={pane_title_text(head, notes)}>
      <ComposedText parts={head} />
      {notes.map((n, i) => (
        <small key={i} style={n.colour ? { color: n.colour } : undefined}>
          {n.text}
        </small>
      ))}
    </div>
  );
}
