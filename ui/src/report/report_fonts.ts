// The report's font files, Noto Sans Regular and Bold as the page serves them, fetched once.

import notoSansRegularUrl from '@expo-google-fonts/noto-sans/400Regular/NotoSans_400Regular.ttf?url';
import notoSansBoldUrl from '@expo-google-fonts/noto-sans/700Bold/NotoSans_700Bold.ttf?url';
import type { ReportFontKey } from './report_layout';

export const REPORT_FONT_URLS: Record<ReportFontKey, string> = { regular: notoSansRegularUrl, bold: notoSansBoldUrl };

export type ReportFontFiles = Record<ReportFontKey, Uint8Array>;

/** Where the report takes its font files from; the page fetches its own assets. */
export type FontLoader = (url: string) => Promise<Uint8Array>;

const loaded = new Map<string, Uint8Array>();

export const fetch_font: FontLoader = async (url) => {
  const cached = loaded.get(url);
  if (cached) return cached;
  const reply = await fetch(url);
  if (!reply.ok) throw new Error(`HTTP ${reply.status}`);
  const bytes = new Uint8Array(await reply.arrayBuffer());
  loaded.set(url, bytes);
  return bytes;
};

async function load_font(load: FontLoader, url: string): Promise<Uint8Array> {
  try {
    return await load(url);
  } catch {
    throw new Error(`Could not load PDF font: ${url}`);
  }
}

/** Both font files; fails with "Could not load PDF font: " and the URL of the first that cannot be loaded. */
export async function load_report_fonts(load: FontLoader = fetch_font): Promise<ReportFontFiles> {
  return {
    regular: await load_font(load, REPORT_FONT_URLS.regular),
    bold: await load_font(load, REPORT_FONT_URLS.bold),
  };
}
