// The frequency-analysis report as PDF bytes: the layout plan drawn with pdf-lib, in the Noto
// Sans Regular and Bold fonts served with the page, each embedded whole (a subset would have to
// be cut by the writer, which has corrupted TrueType subsets), with the chart image. Built in
// the export worker, off the page's main thread.

import fontkit from '@pdf-lib/fontkit';
import { PDFDocument, degrees, drawImage, rgb, type PDFFont, type PDFPage, type PDFRef } from 'pdf-lib';
import {
  PAGE_HEIGHT,
  PAGE_WIDTH,
  layout_frequency_analysis_report,
  type DrawOp,
  type FrequencyAnalysisReportInput,
  type ReportFontKey,
  type Rgb,
} from './report_layout';
import type { ReportFontFiles } from './report_fonts';

export type { FrequencyAnalysisReportInput };

const colour = ([r, g, b]: Rgb) => rgb(r / 255, g / 255, b / 255);

function draw(page: PDFPage, op: DrawOp, fonts: Record<ReportFontKey, PDFFont>, image: PDFRef): void {
  switch (op.kind) {
    case 'text':
      page.drawText(op.text, {
        x: op.x,
        y: PAGE_HEIGHT - op.y - op.size,
        size: op.size,
        font: fonts[op.font],
        color: colour(op.colour),
      });
      break;
    case 'line':
      page.drawLine({
        start: { x: op.x1, y: PAGE_HEIGHT - op.y },
        end: { x: op.x2, y: PAGE_HEIGHT - op.y },
        thickness: op.thickness,
        color: colour(op.colour),
      });
      break;
    case 'rect':
      page.drawRectangle({
        x: op.x,
        y: PAGE_HEIGHT - op.y - op.height,
        width: op.width,
        height: op.height,
        color: colour(op.fill),
        borderColor: colour(op.border),
        borderWidth: op.borderWidth,
      });
      break;
    case 'image': {
      const name = page.node.newXObject('Image', image);
      const operators = drawImage(name, {
        x: op.x,
        y: PAGE_HEIGHT - op.y - op.height,
        width: op.width,
        height: op.height,
        rotate: degrees(0),
        xSkew: degrees(0),
        ySkew: degrees(0),
      });
      for (const operator of operators) page.pushOperators(operator);
      break;
    }
  }
}

/** zlib-compressed bytes, compressed by the web view itself. */
async function deflate(bytes: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([bytes as BlobPart]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

/** The report's PDF document with the chart image of the input and the font files given. */
export async function build_frequency_analysis_report(
  input: FrequencyAnalysisReportInput,
  fontFiles: ReportFontFiles,
): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  doc.registerFontkit(fontkit);
  // The large streams (the whole font files, the chart's pixels) are compressed by the web view,
  // much faster than the writer's own compression in script: the writer takes them as they are.
  const context = doc.context;
  const [regular, bold, pixels] = await Promise.all([
    deflate(fontFiles.regular),
    deflate(fontFiles.bold),
    deflate(input.chartImage.rgb),
  ]);
  const compressed = new Map([
    [fontFiles.regular, regular],
    [fontFiles.bold, bold],
  ]);
  const flate = context.flateStream.bind(context);
  context.flateStream = (contents, dict = {}) => {
    const done = typeof contents === 'string' ? undefined : compressed.get(contents);
    return done ? context.stream(done, { ...dict, Filter: 'FlateDecode' }) : flate(contents, dict);
  };
  const fonts = {
    regular: await doc.embedFont(fontFiles.regular, { subset: false }),
    bold: await doc.embedFont(fontFiles.bold, { subset: false }),
  };
  const { width, height } = input.chartImage;
  const image = context.register(
    context.stream(pixels, {
      Type: 'XObject',
      Subtype: 'Image',
      Width: width,
      Height: height,
      ColorSpace: 'DeviceRGB',
      BitsPerComponent: 8,
      Filter: 'FlateDecode',
    }),
  );

  const plan = layout_frequency_analysis_report(input, fonts, { width, height });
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
