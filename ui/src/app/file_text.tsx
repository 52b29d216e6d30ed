// Texts from files in the page: each in an element that isolates it from its neighbours (a name
// that holds a right-to-left override cannot turn the page's text around it), and, where it stands
// on one line, cut with an ellipsis and whole in its tooltip. Composed texts (a title of the
// page's words and file texts) are shown part by part, the file parts isolated.

import type { ReactNode } from 'react';
import { closed_file_text, composed_text, is_file_part, type TextPart } from '../format/file_text';

/** A text from a file; `cut`: on one line, cut with an ellipsis where it stands, whole in its tooltip. */
export function FileText({
  text,
  cut = false,
  title,
  className,
}: {
  text: string | null | undefined;
  cut?: boolean;
  /** The tooltip, when it says more than the text (a whole path, say); else the text itself when cut. */
  title?: string;
  className?: string;
}): ReactNode {
  const shown = closed_file_text(text);
  const classes = ['file-text', cut ? 'file-text--cut' : '', className ?? ''].filter(Boolean).join(' ');
  return (
    <bdi className={classes} title={title ?? (cut ? shown : undefined)}>
      {shown}
    </bdi>
  );
}

/** A composed text: the page's parts as they are, the file parts isolated. */
export function ComposedText({ parts }: { parts: readonly TextPart[] }): ReactNode {
  return parts.map((p, i) => (is_file_part(p) ? <FileText key={i} text={p.file} /> : p));
}

/**
 * A composed text on one line (class `one-line-text`), cut with an ellipsis at its end and whole in
 * its tooltip (the file parts isolated there too), unless another tooltip is given.
 */
export function OneLineText({
  parts,
  title,
  className,
  testId,
}: {
  parts: readonly TextPart[];
  title?: string;
  className?: string;
  testId?: string;
}): ReactNode {
  return (
    <span
      className={['one-line-text', className ?? ''].filter(Boolean).join(' ')}
      title={title ?? composed_text(parts)}
      data-testid={testId}
    >
      <ComposedText parts={parts} />
    </span>
  );
}
