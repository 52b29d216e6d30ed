import { describe, expect, test } from 'vitest';
import { PDFDict, PDFDocument, PDFName, PDFRawStream, decodePDFRawStream } from 'pdf-lib';
import { build_frequency_analysis_report } from './frequency_analysis_report';
import { REPORT_FONT_URLS, load_report_fonts } from './report_fonts';
import { grey_image, noto_sans, package_fonts, report_input, same_bytes } from './test_fixtures';

/** The image objects of a document: their size and decoded pixels. */
async function embedded_images(
  bytes: Uint8Array,
): Promise<{ width: number; height: number; colours: string; pixels: Uint8Array }[]> {
  const doc = await PDFDocument.load(bytes);
  const images = [];
  for (const [, object] of doc.context.enumerateIndirectObjects()) {
    if (!(object instanceof PDFRawStream) || object.dict.get(PDFName.of('Subtype')) !== PDFName.of('Image')) continue;
    const number = (key: string) => Number(String(object.dict.get(PDFName.of(key))));
    images.push({
      width: number('Width'),
      height: number('Height'),
      colours: String(object.dict.get(PDFName.of('ColorSpace'))),
      pixels: decodePDFRawStream(object).decode(),
    });
  }
  return images;
}

/** The decoded FontFile2 streams of a document's font descriptors, by font name. */
async function embedded_fonts(bytes: Uint8Array): Promise<Map<string, Uint8Array>> {
  const doc = await PDFDocument.load(bytes);
  const fonts = new Map<string, Uint8Array>();
  for (const [, object] of doc.context.enumerateIndirectObjects()) {
    if (!(object instanceof PDFDict) || object.get(PDFName.of('Type')) !== PDFName.of('FontDescriptor')) continue;
    const file = doc.context.lookup(object.get(PDFName.of('FontFile2')));
    if (!(file instanceof PDFRawStream)) continue;
    fonts.set(String(object.get(PDFName.of('FontName'))), decodePDFRawStream(file).decode());
  }
  return fonts;
}

describe('build_frequency_analysis_report', () => {
  test('writes an A4 document with its information and both fonts embedded whole', async () => {
    const bytes = await build_frequency_analysis_report(
      report_input(25, { language: 'bg' }),
      await load_report_fonts(package_fonts),
    );
    const doc = await PDFDocument.load(bytes, { updateMetadata: false });
    expect(doc.getPageCount()).toBe(3);
    expect(doc.getPages().map((p) => [p.getWidth(), p.getHeight()])).toEqual(Array(3).fill([595.28, 841.89]));
    expect([doc.getTitle(), doc.getSubject(), doc.getCreator(), doc.getProducer()]).toEqual([
      'Korvane - Frequency Analysis отчет',
      'Korvane Frequency Analysis',
      'Korvane',
      'Korvane / pdf-lib',
    ]);
    const fonts = [...(await embedded_fonts(bytes)).entries()].sort(([a], [b]) => a.localeCompare(b));
    expect(fonts.map(([name]) => name.replace(/-\d+$/, ''))).toEqual(['/NotoSans-Bold', '/NotoSans-Regular']);
    expect(same_bytes(fonts[0][1], noto_sans('bold'))).toBe(true);
    expect(same_bytes(fonts[1][1], noto_sans('regular'))).toBe(true);
    // The chart's pixels, as given.
    const images = await embedded_images(bytes);
    expect(images.map(({ width, height, colours }) => [width, height, colours])).toEqual([[4, 2, '/DeviceRGB']]);
    expect(same_bytes(images[0].pixels, grey_image(4, 2).rgb)).toBe(true);
  });

  test('a font that cannot be loaded fails with its URL', async () => {
    const failing = async (url: string) => {
      if (url === REPORT_FONT_URLS.bold) throw new Error('404');
      return package_fonts(url);
    };
    await expect(load_report_fonts(failing)).rejects.toThrow(
      new Error(`Could not load PDF font: ${REPORT_FONT_URLS.bold}`),
    );
    expect(REPORT_FONT_URLS.regular).toMatch(/NotoSans_400Regular.*\.ttf$/);
  });
});
