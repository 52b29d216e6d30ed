// Chart images: a PNG of a chart at pixel ratio 2 without its toolbox and zoom components,
// copied to the clipboard as "image/png" or saved through the save dialog and save_chart_image.

import { backend } from '../views/backend';

export interface ImageChart {
  getDataURL(options: { type: 'png'; pixelRatio: number; backgroundColor: string; excludeComponents: string[] }): string;
  isDisposed?(): boolean;
}

export function chart_image_data_url(chart: ImageChart, background: string): string {
  return chart.getDataURL({ type: 'png', pixelRatio: 2, backgroundColor: background, excludeComponents: ['toolbox', 'dataZoom'] });
}

export function data_url_bytes(dataUrl: string): Uint8Array {
  const comma = dataUrl.indexOf(',');
  const binary = atob(dataUrl.slice(comma + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export async function copy_chart_image(chart: ImageChart, background: string, unavailableMessage: string): Promise<void> {
  const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
  if (!clipboard || typeof clipboard.write !== 'function' || typeof ClipboardItem === 'undefined') {
    throw new Error(unavailableMessage);
  }
  const bytes = data_url_bytes(chart_image_data_url(chart, background));
  const blob = new Blob([bytes as BlobPart], { type: 'image/png' });
  await clipboard.write([new ClipboardItem({ 'image/png': blob })]);
}

/** Returns false when the user cancels the dialog. */
export async function save_chart_image_file(
  chart: ImageChart,
  background: string,
  defaultName: string,
  filterName: string,
): Promise<boolean> {
  const path = await backend().saveDialog({ defaultPath: defaultName, filters: [{ name: filterName, extensions: ['png'] }] });
  if (!path) return false;
  const bytes = data_url_bytes(chart_image_data_url(chart, background));
  await backend().invoke('save_chart_image', { filePath: path, bytes: Array.from(bytes) });
  return true;
}
