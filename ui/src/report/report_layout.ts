// The page layout of the frequency-analysis report as a plan of drawing operations, A4 portrait
// in PDF points with y measured downward from the top edge of the page (text drawn "at y" has
// its top at y and its baseline at y + size). The plan is pure: fonts are only measured here;
// frequency_analysis_report.ts draws the plan with the PDF writer. The footer and the failure of a
// table too large for a page are English in both languages; the other texts are REPORT_TEXTS.

import { fixed_trimmed, significant_format } from '../format/number_format';
import type { MeasurementChannel } from '../types/measurement';
import type { FrequencyAnalysisResult, SignificantPeak } from '../types/frequency_analysis';
import {
  class_name,
  confidence_name,
  deviation_text,
  display_amplitude,
  method_name,
  order_text,
  peak_class_counts,
  relation_text,
} from '../analysis/frequency/peak_display';
import { texts_for } from '../settings/language_texts';
import { PANEL_TEXTS, type PanelTexts } from '../analysis/frequency/panel_texts';
import { REPORT_TEXTS, type ReportTexts } from './report_texts';
import type { TextPart } from '../format/file_text';
import { item_lines, wrap_report_parts, type MeasuringFont, type ReportLine } from './report_wrap';

/** A text of the report: the page's own, or composed with texts from files. */
type ReportText = string | readonly TextPart[];
const parts_of = (text: ReportText): readonly TextPart[] => (typeof text === 'string' ? [text] : text);
/** Items on lines of their own, `gap` between two on a line (see `item_lines`). */
interface ReportItems {
  items: readonly string[];
  gap: string;
}

export const PAGE_WIDTH = 595.28;
export const PAGE_HEIGHT = 841.89;
const LEFT = 34;
const RIGHT = 561.28;
const CONTENT_WIDTH = 527.28;
const HALF_WIDTH = 254.64;
const HALF_GAP = 18;
const TABLE_BOTTOM = 790;
const SETTINGS_HEIGHT = 190;
const SETTINGS_BOTTOM = 792;
const IMAGE_BOX_HEIGHT = 235;
/** The room between the chart image and its frame, on every side. */
export const IMAGE_INSET = 3;

export type Rgb = readonly [number, number, number];
export const COLOURS = {
  text: [17, 24, 39],
  muted: [91, 100, 114],
  rule: [214, 219, 226],
  headerFill: [238, 242, 246],
  alternateFill: [248, 250, 252],
  cellBorder: [220, 226, 233],
  white: [255, 255, 255],
} as const satisfies Record<string, Rgb>;

export type ReportFontKey = 'regular' | 'bold';
export type ReportFonts = Record<ReportFontKey, MeasuringFont>;

export type DrawOp =
  | { kind: 'text'; text: string; x: number; y: number; size: number; font: ReportFontKey; colour: Rgb }
  | { kind: 'line'; x1: number; x2: number; y: number; thickness: number; colour: Rgb }
  | { kind: 'rect'; x: number; y: number; width: number; height: number; fill: Rgb; border: Rgb; borderWidth: number }
  | { kind: 'image'; x: number; y: number; width: number; height: number };

export interface ReportPlan {
  title: string;
  pages: DrawOp[][];
}

export interface FrequencyAnalysisReportInput {
  sourceFileName: string;
  sourceMeasurementTime: string | null;
  channel: Pick<MeasurementChannel, 'name' | 'yUnit' | 'amplitudeType'>;
  result: FrequencyAnalysisResult;
  rotationStatus: string;
  displayAmplitudeType: string;
  spectrumXAxisUnit: string;
  language: string;
  /** The chart of the analysis channel, drawn for the report. */
  chartImage: ReportImage;
}

/** An image of opaque pixels: `rgb` holds its rows from the top, three bytes a pixel. */
export interface ReportImage {
  width: number;
  height: number;
  rgb: Uint8Array;
}

const fmt = (v: number | null | undefined, decimals: number) => fixed_trimmed(v, decimals, '-');
const sig = (v: number | null | undefined) => significant_format(v, '-');

class PlanWriter {
  readonly pages: DrawOp[][] = [];
  private page: DrawOp[] = [];

  constructor(private readonly fonts: ReportFonts) {}

  newPage(): void {
    this.page = [];
    this.pages.push(this.page);
  }

  width(text: string, size: number, font: ReportFontKey): number {
    return this.fonts[font].widthOfTextAtSize(text, size);
  }

  wrap(text: ReportText, size: number, font: ReportFontKey, maxWidth: number): ReportLine[] {
    return wrap_report_parts(parts_of(text), this.fonts[font], size, maxWidth);
  }

  text(text: string, x: number, y: number, size: number, font: ReportFontKey, colour: Rgb = COLOURS.text): void {
    if (text !== '') this.page.push({ kind: 'text', text, x, y, size, font, colour });
  }

  /** A line of runs from x, each run drawn on its own. */
  runs(line: ReportLine, x: number, y: number, size: number, font: ReportFontKey, colour: Rgb = COLOURS.text): void {
    for (const run of line) this.text(run.text, x + run.x, y, size, font, colour);
  }

  line(x1: number, x2: number, y: number, thickness: number, colour: Rgb): void {
    this.page.push({ kind: 'line', x1, x2, y, thickness, colour });
  }

  rect(x: number, y: number, width: number, height: number, fill: Rgb, border: Rgb, borderWidth: number): void {
    this.page.push({ kind: 'rect', x, y, width, height, fill, border, borderWidth });
  }

  image(x: number, y: number, width: number, height: number): void {
    this.page.push({ kind: 'image', x, y, width, height });
  }

  /** A wrapped text block, or items laid out by `item_lines` ({ items, gap }); returns where the
   * lines kept end. */
  block(
    text: ReportText | ReportItems,
    x: number,
    y: number,
    width: number,
    size: number,
    lineHeight: number,
    font: ReportFontKey,
    colour: Rgb,
    limit: number,
  ): number {
    const laid =
      typeof text === 'object' && 'items' in text
        ? item_lines(text.items, text.gap, this.fonts[font], size, width)
        : this.wrap(text, size, font, width);
    const lines = laid.slice(0, limit);
    lines.forEach((line, k) => this.runs(line, x, y + k * lineHeight, size, font, colour));
    return y + lines.length * lineHeight;
  }

  /** A label over a bold value; returns where the field ends. */
  field(label: string, value: ReportText, x: number, y: number, width: number): number {
    this.block(label, x, y, width, 7.5, 9, 'regular', COLOURS.muted, 2);
    const end = this.block(value, x, y + 12, width, 9, 11, 'bold', COLOURS.text, 2);
    return Math.max(y + 34, end + 4);
  }

  /** Fields side by side, `gap` apart from x 34; returns the largest end. */
  fieldRow(fields: [string, ReportText][], width: number, gap: number, y: number): number {
    return fields.reduce(
      (end, [label, value], i) => Math.max(end, this.field(label, value, LEFT + i * (width + gap), y, width)),
      -Infinity,
    );
  }

  heading(title: string, y: number): number {
    this.text(title, LEFT, y, 11.5, 'bold');
    this.line(LEFT, RIGHT, y + 17, 0.6, COLOURS.rule);
    return y + 25;
  }

  /** Lines 9 apart at x + 4, centred as a group in a cell of the given top and height. */
  cellLines(lines: ReportLine[], x: number, top: number, height: number, size: number, font: ReportFontKey): void {
    const group = (lines.length - 1) * 9 + size;
    const first = top + (height - group) / 2;
    lines.forEach((line, k) => this.runs(line, x + 4, first + k * 9, size, font));
  }
}

const COLUMN_WIDTHS = [65, 48, 70, 70, 96, 95, 83];

function peak_cells(p: SignificantPeak, input: FrequencyAnalysisReportInput, names: PanelTexts): string[] {
  const shown = (v: number) => display_amplitude(v, input.channel.amplitudeType, input.displayAmplitudeType);
  return [
    `${fmt(p.frequencyHz, 3)} Hz`,
    order_text(p.order, '-'),
    sig(shown(p.amplitude)),
    sig(shown(p.prominence)),
    class_name(p.classification, names),
    relation_text(p.relation, '-'),
    deviation_text(p.deviationPercent, '-'),
  ];
}

function rpm_and_hz(rpm: number | null, hz: number | null): string {
  return `${fmt(rpm, 1)} RPM | ${fmt(hz, 3)} Hz`;
}

export const TABLE_DOES_NOT_FIT = 'The significant-peaks table could not fit on the PDF page.';

/** What every section of the report draws from, and where it draws. */
interface Report {
  w: PlanWriter;
  t: ReportTexts;
  /** The panel's names of values; a confidence without a name reads "-" as every missing value here. */
  names: PanelTexts;
  input: FrequencyAnalysisReportInput;
  /** The channel's unit, or "-" without one. */
  unit: TextPart;
}

/** Two fields side by side on half the width each; returns the larger end. */
const pair = (r: Report, y: number, a: [string, ReportText], b: [string, ReportText]): number =>
  r.w.fieldRow([a, b], HALF_WIDTH, HALF_GAP, y);

/** The fields of the file, the channel, the time, the amplitude, the resolution and the x axis. */
function file_fields(r: Report, y: number): number {
  const { t, input } = r;
  y = pair(r, y, [t.file, [{ file: input.sourceFileName }]], [t.channel, [{ file: input.channel.name }]]) + 2;
  y =
    pair(
      r,
      y,
      [t.measurementTime, input.sourceMeasurementTime ? [{ file: input.sourceMeasurementTime }] : '-'],
      [t.amplitude, input.displayAmplitudeType ? [r.unit, ` ${input.displayAmplitudeType}`] : [r.unit]],
    ) + 2;
  return (
    pair(
      r,
      y,
      [t.frequencyResolution, `Δf = ${fmt(input.result.frequencyStepHz, 5)} Hz`],
      [t.xAxis, input.spectrumXAxisUnit],
    ) + 8
  );
}

/** The chart image in its frame, scaled to fit inside it and centred. */
function spectrum_section(r: Report, image: { width: number; height: number }, y: number): number {
  const { w } = r;
  y = w.heading(r.t.spectrum, y);
  const box = { width: CONTENT_WIDTH, height: IMAGE_BOX_HEIGHT };
  w.rect(LEFT, y, box.width, box.height, COLOURS.white, COLOURS.rule, 0.6);
  if (image.width > 0 && image.height > 0) {
    // The image keeps clear of the frame's line.
    const inner = { width: box.width - 2 * IMAGE_INSET, height: box.height - 2 * IMAGE_INSET };
    const scale = Math.min(inner.width / image.width, inner.height / image.height);
    const iw = image.width * scale;
    const ih = image.height * scale;
    w.image(LEFT + (box.width - iw) / 2, y + (box.height - ih) / 2, iw, ih);
  }
  return y + 249;
}

/** The entered or measured and the detected running speed, its method and confidence, the harmonics. */
function running_speed_section(r: Report, y: number): number {
  const { w, t, names } = r;
  const rotation = r.input.result.rotation;
  y = w.heading(t.runningSpeed, y);
  y =
    w.fieldRow(
      [
        [
          r.input.rotationStatus === 'measured' ? t.measured : t.entered,
          rpm_and_hz(rotation.inputRpm, rotation.inputFrequencyHz),
        ],
        [t.detected, rpm_and_hz(rotation.resolvedRpm, rotation.resolvedFrequencyHz)],
        [t.method, method_name(rotation.method, names)],
        [t.confidence, confidence_name(rotation.confidence, names)],
      ],
      124.32,
      10,
      y,
    ) + 3;
  y =
    pair(
      r,
      y,
      [t.harmonicsFor1X, fmt(rotation.harmonicCount, 0)],
      [t.fitError, rotation.fitErrorPercent === null ? '-' : `${fmt(rotation.fitErrorPercent, 3)}%`],
    ) + 2;
  const orders = rotation.harmonicOrders ?? [];
  if (orders.length === 0) return y;
  const label = `${t.harmonicOrders}: `;
  w.text(label, LEFT, y, 7.5, 'regular', COLOURS.muted);
  const labelWidth = w.width(label, 7.5, 'regular');
  const ordersText = orders.map((o) => `${o}X`).join(', ');
  return w.block(ordersText, LEFT + labelWidth, y, CONTENT_WIDTH - labelWidth, 7.5, 9, 'bold', COLOURS.text, 3) + 6;
}

/** The counts of candidates, significant peaks and each class, then the table of the peaks on
 * pages of their own (or the note that there are none); returns where the next section may start. */
function peaks_section(r: Report, y: number): number {
  const { w, t } = r;
  const result = r.input.result;
  y = w.heading(t.significantPeaks, y);
  const counts = peak_class_counts(result.significantPeaks);
  const summary = [
    `${t.candidates}: ${result.localCandidateCount}`,
    `${t.significant}: ${result.significantPeakCount}`,
    `${t.harmonic}: ${counts.harmonic}`,
    `${t.nonSynchronous}: ${counts.nonSynchronous}`,
    `${t.subSynchronous}: ${counts.subSynchronous}`,
    `${t.other}: ${counts.others}`,
  ];
  // Four spaces between the items: wrapped as one text, its runs of blanks would become one.
  w.block({ items: summary, gap: '    ' }, LEFT, y, CONTENT_WIDTH, 8.2, 10, 'bold', COLOURS.text, 3);
  if (result.significantPeaks.length === 0) {
    w.text(t.noSignificantPeaks, LEFT, y + 22, 8.5, 'regular', COLOURS.muted);
    return y + 52;
  }
  return peak_table(r) + 18;
}

/** A page of the table: its title, the file line and the column headers; returns where its rows start. */
function table_page(r: Report): number {
  const { w, t, input } = r;
  const unitLine: TextPart[] = ['[', r.unit, ` ${input.displayAmplitudeType}]`];
  const headers: ReportText[][] = [
    [t.frequency],
    [t.order],
    [t.amplitude, unitLine],
    [t.prominence, unitLine],
    [t.class],
    [t.relation],
    [t.deviation],
  ];
  const info: TextPart[] = [
    `${t.file}: `,
    { file: input.sourceFileName },
    `   |   ${t.channel}: `,
    { file: input.channel.name },
    `   |   ${t.significant}: ${input.result.significantPeakCount}`,
  ];
  w.newPage();
  w.text(t.significantPeaks, LEFT, 36, 14, 'bold');
  const headerTop = w.block(info, LEFT, 60, CONTENT_WIDTH, 7.2, 9, 'regular', COLOURS.muted, 2) + 8;
  let x = LEFT;
  COLUMN_WIDTHS.forEach((cw, i) => {
    w.rect(x, headerTop, cw, 34, COLOURS.headerFill, COLOURS.cellBorder, 0.5);
    const lines = headers[i].map((h) => w.wrap(h, 7, 'bold', cw - 8)[0]);
    w.cellLines(lines, x, headerTop, 34, 7, 'bold');
    x += cw;
  });
  return headerTop + 34;
}

/** The rows of the significant peaks, as many on a page as fit above the table's bottom, rows
 * alternately filled across pages; returns where the last row ends. */
function peak_table(r: Report): number {
  const { w } = r;
  const peaks = r.input.result.significantPeaks;
  let next = 0;
  let rowTop = 0;
  while (next < peaks.length) {
    rowTop = table_page(r);
    const first = next;
    while (next < peaks.length) {
      const cells = peak_cells(peaks[next], r.input, r.names).map((c, i) =>
        w.wrap(c, 7.2, 'regular', COLUMN_WIDTHS[i] - 8).slice(0, 3),
      );
      const height = Math.max(24, 9 * cells.reduce((n, c) => Math.max(n, c.length), 1) + 10);
      if (rowTop + height > TABLE_BOTTOM) break;
      const fill = next % 2 === 1 ? COLOURS.alternateFill : COLOURS.white;
      let x = LEFT;
      COLUMN_WIDTHS.forEach((cw, i) => {
        w.rect(x, rowTop, cw, height, fill, COLOURS.cellBorder, 0.5);
        w.cellLines(cells[i], x, rowTop, height, 7.2, 'regular');
        x += cw;
      });
      rowTop += height;
      next++;
    }
    if (next === first) throw new Error(TABLE_DOES_NOT_FIT);
  }
  return rowTop;
}

/** The settings the analysis used, two a row; on a page of their own when they do not fit below. */
function settings_section(r: Report, y: number): void {
  const { w, t } = r;
  if (y + SETTINGS_HEIGHT > SETTINGS_BOTTOM) {
    w.newPage();
    y = 36;
  }
  y = w.heading(t.peakAnalysisSettings, y);
  const c = r.input.result.config;
  const percent = (ratio: number) => `${fmt(ratio * 100, 2)} % Amax`;
  const bins = (v: number) => `${fmt(v, 0)} bins`;
  const settings: [string, string][] = [
    [t.minimumPeakAmplitude, percent(c.globalThresholdRatio)],
    [t.minimumProminence, percent(c.minProminenceRatio)],
    [t.minimumHarmonicSearchAmplitude, percent(c.harmonicCandidateThresholdRatio)],
    [t.harmonicClassificationTolerance, `${fmt(c.harmonicClassificationToleranceBins, 2)} bins`],
    [t.backgroundHalfWindow, bins(c.prominenceHalfWindowBins)],
    [t.peakGuard, bins(c.prominenceGuardBins)],
    [t.minimumPeakSeparation, bins(c.separationBins)],
  ];
  for (let i = 0; i < settings.length; i += 2) {
    y = w.fieldRow(settings.slice(i, i + 2), HALF_WIDTH, HALF_GAP, y) + 4;
  }
}

/** The footer of every page: a rule, the product's line and "page / pages" at the right. */
function page_footers(w: PlanWriter): void {
  const count = w.pages.length;
  w.pages.forEach((page, i) => {
    page.push({ kind: 'line', x1: LEFT, x2: RIGHT, y: 804, thickness: 0.6, colour: COLOURS.rule });
    page.push({
      kind: 'text',
      text: 'Korvane - Frequency Analysis',
      x: LEFT,
      y: 812,
      size: 7,
      font: 'regular',
      colour: COLOURS.muted,
    });
    const number = `${i + 1} / ${count}`;
    page.push({
      kind: 'text',
      text: number,
      x: RIGHT - w.width(number, 7, 'regular'),
      y: 812,
      size: 7,
      font: 'regular',
      colour: COLOURS.muted,
    });
  });
}

/** The report's pages for an image of the given size. Fails only when a table row fits on no page. */
export function layout_frequency_analysis_report(
  input: FrequencyAnalysisReportInput,
  fonts: ReportFonts,
  image: { width: number; height: number },
): ReportPlan {
  const t: ReportTexts = texts_for(input.language, REPORT_TEXTS);
  const r: Report = {
    w: new PlanWriter(fonts),
    t,
    names: { ...texts_for(input.language, PANEL_TEXTS), confidenceUnavailable: '-' },
    input,
    unit: input.channel.yUnit ? { file: input.channel.yUnit } : '-',
  };
  // Page 1: the file, the spectrum and the running speed; then the peaks and the settings.
  r.w.newPage();
  r.w.text(t.reportTitle, LEFT, 34, 17, 'bold');
  let y = file_fields(r, 62);
  y = spectrum_section(r, image, y);
  y = running_speed_section(r, y);
  settings_section(r, peaks_section(r, y));
  page_footers(r.w);
  return { title: t.reportTitle, pages: r.w.pages };
}
