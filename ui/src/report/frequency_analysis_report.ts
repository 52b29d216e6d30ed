// The frequency-analysis report as PDF bytes: the layout plan drawn with pdf-lib, in the Noto
// Sans Regular and Bold fonts served with the page, each embedded whole (a subset would have to
// be cut by the writer, which has corrupted TrueType subsets), with the chart image.

import fontkit from '@pdf-lib/fontkit';
import { PDFDocument, rgb, type PDFFont, type PDFImage, type PDFPage } from 'pdf-lib';
import notoSansRegularUrl from '@expo-google-fonts/noto-sans/400Regular/NotoSans_400Regular.ttf?url';
import notoSansBoldUrl from '@expo-google-fonts/noto-sans/700Bold/NotoSans_700Bold.ttf?url';
import {
  PAGE_HEIGHT, PAGE_WIDTH, layout_frequency_analysis_report, type DrawOp, type FrequencyAnalysisReportInput, type ReportFontKey, type Rgb,
} from './report_layout';

export type { FrequencyAnalysisReportInput };

export const REPORT_FONT_URLS: Record<ReportFontKey, string> = { regular: notoSansRegularUrl, bold: notoSansBoldUrl };

/** Where the writer takes its font files from; the page fetches its own assets. */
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

function image_bytes(dataUrl: string): Uint8Array {
  const comma = dataUrl.indexOf(',');
  if (comma < 0) throw new Error('Invalid image data URL.');
  const binary = atob(dataUrl.slice(comma + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const colour = ([r, g, b]: Rgb) => rgb(r / 255, g / 255, b / 255);

function draw(page: PDFPage, op: DrawOp, fonts: Record<ReportFontKey, PDFFont>, image: PDFImage): void {
  switch (op.kind) {
    case 'text':
      page.drawText(op.text, { x: op.x, y: PAGE_HEIGHT - op.y - op.size, size: op.size, font: fonts[op.font], color: colour(op.colour) });
      break;
    case 'line':
      page.drawLine({
        start: { x: op.x1, y: PAGE_HEIGHT - op.y }, end: { x: op.x2, y: PAGE_HEIGHT - op.y }, thickness: op.thickness, color: colour(op.colour),
      });
      break;
    case 'rect':
      page.drawRectangle({
        x: op.x, y: PAGE_HEIGHT - op.y - op.height, width: op.width, height: op.height,
        color: colour(op.fill), borderColor: colour(op.border), borderWidth: op.borderWidth,
      });
      break;
    case 'image':
      page.drawImage(image, { x: op.x, y: PAGE_HEIGHT - op.y - op.height, width: op.width, height: op.height });
      break;
  }
}

export async function build_frequency_analysis_report(
  input: FrequencyAnalysisReportInput,
  loadFont: FontLoader = fetch_font,
): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  doc.registerFontkit(fontkit);
  const regularBytes = await load_font(loadFont, REPORT_FONT_URLS.regular);
  const boldBytes = await load_font(loadFont, REPORT_FONT_URLS.bold);
  const fonts = {
    regular: await doc.embedFont(regularBytes, { subset: false }),
    bold: await doc.embedFont(boldBytes, { subset: false }),
  };
  const url = input.chartImageDataUrl;
  const bytes = image_bytes(url);
  const jpeg = url.startsWith('data:image/jpeg') || url.startsWith('data:image/jpg');
  const image = jpeg ? await doc.embedJpg(bytes) : await doc.embedPng(bytes);

  const plan = layout_frequency_analysis_report(input, fonts, { width: image.width, height: image.height });
  doc.setTitle(plan.title);
  doc.setSubject('Korvane Frequency Analysis');
  doc.setCreator('Korvane');
  doc.setProducer('Korvane / pdf-lib');
  for (const ops of plan.pages) {
    const page = doc.addPage([PAGE_WIDTH, PAGE_HEIGHT]);
    for (const op of ops) draw(page, op, fonts, image);
  }
  return doc.save();
}
