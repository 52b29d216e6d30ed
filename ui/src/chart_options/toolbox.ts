// The toolbox of the 2D charts: box zoom along x (and back), restore, copy the image to the
// clipboard and save it as a PNG file.

import type { Locale } from '../locales/types';

const COPY_ICON =
  'path://M8,2h10a2,2,0,0,1,2,2v12h-2V4H8z M4,6h10a2,2,0,0,1,2,2v12a2,2,0,0,1-2,2H4a2,2,0,0,1-2-2V8a2,2,0,0,1,2-2z';
const SAVE_ICON = 'path://M4,2h12l4,4v14a2,2,0,0,1-2,2H6a2,2,0,0,1-2-2z M7,2v6h9V2 M7,14h10v8H7z';

export function chart_toolbox_features(
  t: Locale['chart'],
  onCopy: () => void,
  onSave: () => void,
): Record<string, unknown> {
  return {
    dataZoom: { yAxisIndex: 'none', title: { zoom: t.zoom, back: t.zoomBack } },
    restore: { title: t.restore },
    myCopy: { show: true, title: t.copyClipboardTitle, icon: COPY_ICON, onclick: onCopy },
    mySave: { show: true, title: t.savePngTitle, icon: SAVE_ICON, onclick: onSave },
  };
}
