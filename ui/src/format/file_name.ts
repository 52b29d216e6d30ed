// Paths and file names on the page: the last component of a path, its folder and its extension,
// the stem of a name, the cleaning of the parts of names the page proposes, and the names it
// proposes for what it saves: "{file}_{channel}_{amplitude type}.png" for a chart image,
// "{file}_{channel}_FrequencyAnalysis.pdf" for a report, "{file}_StatTable.csv" for a statistics
// table. Paths come from the dialogs and the back end with "\" or "/" between their components.

/** Where the last "\" or "/" of a path stands, -1 for a bare name. */
const last_separator = (path: string): number => Math.max(path.lastIndexOf('\\'), path.lastIndexOf('/'));

/** The last component of a path; empty after a closing separator. */
export const base_name = (path: string): string => path.slice(last_separator(path) + 1);

/** The last component of a path, or the whole path when that is empty. */
export function path_name(path: string): string {
  const name = base_name(path);
  return name === '' ? path : name;
}

/** The folder of a path (without its last separator, "/" for a file in the root), or null for a bare name. */
export function folder_of(path: string): string | null {
  const at = last_separator(path);
  if (at < 0) return null;
  return at === 0 ? path[0] : path.slice(0, at);
}

/** The text after the last "." of the path's last component, in lower case; empty without a ".". */
export function file_extension(path: string): string {
  const name = base_name(path);
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/** The name without its extension: cut at its last ".", unless that is its first character (".hidden" is all stem). */
export function file_stem(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The text with every character that file names cannot hold (< > : " / \ | ? * and U+0000 to U+001F) replaced by "_". */
function replace_reserved(text: string): string {
  // eslint-disable-next-line no-control-regex -- control characters are among what it replaces
  return text.replace(/[<>:"/\\|?*\u0000-\u001f]/g, '_');
}

/** A part of a proposed name: reserved characters replaced, then trimmed. */
export const sanitize_file_name_part = (text: string): string => replace_reserved(text).trim();

/** The default name of a chart image. */
export function png_file_name(sourceFileName: string, channelName: string, displayAmplitudeType: string): string {
  return `${sanitize_file_name_part(file_stem(sourceFileName))}_${sanitize_file_name_part(channelName)}_${displayAmplitudeType}.png`;
}

/** The default name of a frequency-analysis report; the channel's part keeps no white space. */
export function frequency_analysis_report_file_name(input: {
  sourceFileName: string;
  channel: { name: string };
}): string {
  const channel = sanitize_file_name_part(input.channel.name).replace(/\s+/g, '');
  return `${sanitize_file_name_part(file_stem(input.sourceFileName))}_${channel}_FrequencyAnalysis.pdf`;
}

/**
 * The default name of a statistics table: the source's name cut at its last "." wherever it
 * stands (".wav" leaves nothing), reserved characters replaced and nothing trimmed, or
 * "recorder" when nothing is left.
 */
export function statistics_csv_name(sourceFileName: string): string {
  const dot = sourceFileName.lastIndexOf('.');
  const stem = replace_reserved(dot >= 0 ? sourceFileName.slice(0, dot) : sourceFileName);
  return `${stem || 'recorder'}_StatTable.csv`;
}

/** The recording's name in the recorder's title: the last component without a ".wav" ending (any letter case); "—" without a path. */
export const recording_title_name = (path: string): string => (path ? base_name(path).replace(/\.wav$/i, '') : '—');
