// The default file name of a frequency-analysis report: "{file}_{channel}_FrequencyAnalysis.pdf".

/** The text with characters that file names cannot hold replaced by "_", trimmed. */
export function sanitize_file_name_part(text: string): string {
  // eslint-disable-next-line no-control-regex -- control characters are what it replaces
  return text.replace(/[<>:"/\\|?*\u0000-\u001f]/g, '_').trim();
}

export function frequency_analysis_report_file_name(input: {
  sourceFileName: string;
  channel: { name: string };
}): string {
  let stem = input.sourceFileName;
  // A leading "." belongs to the name (".hidden"), not to an extension.
  if (stem.indexOf('.', 1) > 0) stem = stem.slice(0, stem.lastIndexOf('.'));
  const channel = sanitize_file_name_part(input.channel.name).replace(/\s+/g, '');
  return `${sanitize_file_name_part(stem)}_${channel}_FrequencyAnalysis.pdf`;
}
