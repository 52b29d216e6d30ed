// Escaping of texts that come from files (channel names, units, metadata) before they go into
// HTML built by the page (chart tooltips): a crafted file cannot inject markup or script.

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
