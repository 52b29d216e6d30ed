// File names: the last component of a path, parts of names the page proposes, and the default
// name of a frequency-analysis report, "{file}_{channel}_FrequencyAnalysis.pdf".

/** Where the last "\" or "/" of a path stands, -1 for a bare name. */
export const last_separator = (path: string): number => Math.max(path.lastIndexOf('\\'), path.lastIndexOf('/'));

/** The last component of a path ("\" or "/" separated); empty after a closing separator. */
export const base_name = (path: string): string => path.slice(last_separator(path) + 1);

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
