// Escaping of texts that come from files (channel names, units, metadata) before they go into
// HTML built by the page (chart tooltips): a crafted file cannot inject markup or script.

import { closed_file_text, is_file_part, type TextPart } from './file_text';

const replacements: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

export function escape_html(text: string | null | undefined): string {
  if (text == null) return '';
  return String(text).replace(/[&<>"']/g, (c) => replacements[c]);
}

/**
 * A text from a file in HTML built by the page: escaped, isolated from its neighbours and, in a
 * chart's readout, cut with an ellipsis when it is long (class `file-text--cut`; `cut` false for
 * a tooltip that shows it whole).
 */
export function file_html(text: string | null | undefined, cut = true): string {
  return `<bdi class="file-text${cut ? ' file-text--cut' : ''}">${escape_html(closed_file_text(text))}</bdi>`;
}

/** A composed text in HTML: the page's parts escaped, the file parts as `file_html` gives them. */
export function parts_html(parts: readonly TextPart[], cut = true): string {
  return parts.map((p) => (is_file_part(p) ? file_html(p.file, cut) : escape_html(p))).join('');
}
