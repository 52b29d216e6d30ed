// The proposed file name of a chart image: "{file}_{channel}_{amplitude type}.png".

import { strip_extension } from './channels';

function safe_part(text: string): string {
  // eslint-disable-next-line no-control-regex
  return text.replace(/[<>:"/\\|?*\u0000-\u001f]/g, '_').trim();
}

export function png_file_name(sourceFileName: string, channelName: string, displayAmplitudeType: string): string {
  return `${safe_part(strip_extension(sourceFileName))}_${safe_part(channelName)}_${displayAmplitudeType}.png`;
}
