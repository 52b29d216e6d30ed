// The proposed file name of a chart image: "{file}_{channel}_{amplitude type}.png".

import { strip_extension } from '../chart_options/channels';
import { sanitize_file_name_part } from '../format/file_name';

export function png_file_name(sourceFileName: string, channelName: string, displayAmplitudeType: string): string {
  return `${sanitize_file_name_part(strip_extension(sourceFileName))}_${sanitize_file_name_part(channelName)}_${displayAmplitudeType}.png`;
}
