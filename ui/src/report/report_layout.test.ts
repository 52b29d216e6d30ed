import { describe, expect, test } from 'vitest';
import { layout_frequency_analysis_report, type DrawOp, type ReportPlan } from './report_layout';
import { FIXED_FONT, report_input } from './test_fixtures';
import { result } from '../analysis/frequency/test_results';

const fonts = { regular: FIXED_FONT, bold: FIXED_FONT };
const plan_of = (input = report_input(0), image = { width: 1600, height: 600 }) =>
  layout_frequency_analysis_report(input, fonts, image);
type TextOp = Extract<DrawOp, { kind: 'text' }>;
const ops_of = (ops: DrawOp[]) => ops.filter((o): o is TextOp => o.kind === 'text');
// Text as it reads: runs drawn on one baseline, each where the one before ends, joined.
const texts = (ops: DrawOp[]) =>
  ops_of(ops).reduce<TextOp[]>((out, o) => {
    const last = out[out.length - 1];
    const joins =
      last && last.y === o.y && Math.abs(last.x + FIXED_FONT.widthOfTextAtSize(last.text, last.size) - o.x) < 1e-9;
    if (joins) out[out.length - 1] = { ...last, text: last.text + o.text };
    else out.push(o);
    return out;
  }, []);
const find_text = (plan: ReportPlan, start: string) =>
  plan.pages.flatMap((ops, page) => texts(ops).map((o) => ({ ...o, page }))).find((o) => o.text.startsWith(start));
// Table rows of a page: the first column's cells below the header row.
const rows = (ops: DrawOp[]) =>
  ops.filter(
    (o): o is Extract<DrawOp, { kind: 'rect' }> => o.kind === 'rect' && o.x === 34 && o.y >= 111 && o.height !== 34,
  );

describe('page 1', () => {
  test.each([
    [
      'en',
      ['Candidates: 16', 'Significant: 12', 'Harmonic: 3', 'Non-synchronous: 3', 'Sub-synchronous: 2', 'Other: 4'],
    ],
    ['bg', ['Кандидати: 16', 'Значещи: 12', 'Хармонични: 3', 'Несинхронни: 3', 'Подсинхронни: 2', 'Други: 4']],
  ])('the summary of section 3 in %s: its counts on one line, four blanks apart', (language, items) => {
    const plan = plan_of(report_input(12, { language }));
    const line = ops_of(plan.pages[0]).filter((o) => o.y === 588);
    expect(line.map((o) => o.text)).toEqual(items);
    const gap = FIXED_FONT.widthOfTextAtSize('    ', 8.2);
    line.slice(1).forEach((o, i) => {
      const before = line[i];
      expect(o.x - (before.x + FIXED_FONT.widthOfTextAtSize(before.text, 8.2))).toBeCloseTo(gap, 9);
    });
    expect(line[0].x).toBe(34);
  });

  test.each([
    ['with the orders line', [1, 2, 3], 588],
    ['without the orders line', [], 573],
  ])('the summary of section 3 %s', (_, harmonicOrders, y) => {
    const plan = plan_of(report_input(0, { result: result(0, { harmonicOrders }) }));
    expect(find_text(plan, 'Candidates: 4')).toMatchObject({ y, page: 0, font: 'bold', size: 8.2 });
    expect(find_text(plan, 'No significant peaks were identified.')).toMatchObject({ y: y + 22, page: 0 });
    // 625 (or 640) + 190 passes 792: the settings open page 2.
    expect(find_text(plan, '4. Peak analysis settings')).toMatchObject({ y: 36, page: 1 });
    expect(plan.pages).toHaveLength(2);
  });

  test('fields show the file, the channel, the amplitude, the resolution and the running speed', () => {
    const input = report_input(0, {
      sourceMeasurementTime: null,
      channel: { name: 'Ch 1', yUnit: '', amplitudeType: 'Peak' },
    });
    input.result.rotation = {
      ...input.result.rotation,
      inputRpm: 1500.04,
      fitErrorPercent: null,
      resolvedRpm: null,
      resolvedFrequencyHz: null,
      method: 'unavailable',
      confidence: 'unavailable',
    };
    const page = texts(plan_of(input).pages[0]).map((o) => o.text);
    for (const shown of [
      'pump 7.fft',
      'Ch 1',
      '-',
      '- RMS',
      'Δf = 1.25 Hz',
      'Hz',
      '1500 RPM | 25 Hz',
      '- RPM | - Hz',
      'Unavailable',
      '3',
      'Orders used: 1X, 2X, 3X',
    ]) {
      expect(page).toContain(shown);
    }
    expect(page[page.indexOf('Harmonic fit error') + 1]).toBe('-');
    expect(page[page.indexOf('Confidence') + 1]).toBe('-');
    expect(page).toContain('Entered');
    expect(texts(plan_of(report_input(0, { rotationStatus: 'measured' })).pages[0]).map((o) => o.text)).toContain(
      'Measured',
    );
  });

  test.each([
    [
      { width: 1600, height: 600 },
      { x: 37, width: 521.28, height: 195.48 },
    ],
    [
      { width: 100, height: 400 },
      { x: 34 + (527.28 - 57.25) / 2, width: 57.25, height: 229 },
    ],
  ])('the chart image %j keeps its aspect inside the frame, clear of its line', (image, expected) => {
    const op = plan_of(report_input(0), image).pages[0].find((o) => o.kind === 'image')!;
    const box = plan_of(report_input(0), image).pages[0].find((o) => o.kind === 'rect' && o.height === 235)!;
    expect(op.kind === 'image' && op.x).toBeCloseTo(expected.x, 2);
    if (op.kind !== 'image' || box.kind !== 'rect') throw new Error('no image');
    expect(op.width).toBeCloseTo(expected.width, 2);
    expect(op.height).toBeCloseTo(expected.height, 2);
    expect(op.y + op.height / 2).toBeCloseTo(box.y + 235 / 2, 6);
  });
});

describe('the table of significant peaks', () => {
  test.each([
    [10, [10], 1],
    [19, [19], 1],
    [20, [20], 2],
    [25, [25], 2],
    [60, [28, 28, 4], 3],
  ])('%d one-line rows fill the pages %j; the settings on page index %d', (count, perPage, settingsPage) => {
    const plan = plan_of(report_input(count));
    expect(plan.pages.slice(1, 1 + perPage.length).map((p) => rows(p).length)).toEqual(perPage);
    expect(find_text(plan, '4. Peak analysis settings')!.page).toBe(settingsPage);
    expect(plan.pages).toHaveLength(Math.max(1 + perPage.length, settingsPage + 1));
    for (const page of plan.pages.slice(1, 1 + perPage.length)) {
      expect(texts(page).filter((o) => o.text === '3. Significant peaks' && o.size === 14)).toHaveLength(1);
      expect(texts(page).filter((o) => o.text === '[mm/s RMS]')).toHaveLength(2);
    }
  });

  test('rows alternate their fill across pages and the last row ends by 790', () => {
    const plan = plan_of(report_input(60));
    const all = plan.pages.slice(1).flatMap(rows);
    expect(all.map((r) => r.fill[0])).toEqual(all.map((_, i) => (i % 2 === 1 ? 248 : 255)));
    expect(all.reduce((end, r) => Math.max(end, r.y + r.height), 0)).toBeLessThanOrEqual(790);
    expect(rows(plan.pages[1])[0].y).toBe(111);
  });

  test('cells convert amplitudes to the display type and write missing values as "-"', () => {
    const input = report_input(2);
    input.result.significantPeaks[1] = {
      ...input.result.significantPeaks[1],
      order: null,
      relation: null,
      deviationPercent: null,
    };
    const table = texts(plan_of(input).pages[1]).map((o) => o.text);
    const first = table.indexOf('25 Hz');
    expect(table.slice(first, first + 7)).toEqual(['25 Hz', '1X', '1.768', '1.697', 'Harmonic', '1X', '+0%']);
    const second = table.indexOf('50 Hz');
    expect(table.slice(second, second + 7)).toEqual(['50 Hz', '-', '0.8839', '0.8485', 'Non-synchronous', '-', '-']);
    expect(table).toContain('File: pump 7.fft | Channel: Channel 1 | Significant: 2');
  });

  test('a three-page report has the footers 1 / 3, 2 / 3 and 3 / 3 at the right', () => {
    const plan = plan_of(report_input(25));
    expect(plan.pages).toHaveLength(3);
    plan.pages.forEach((page, i) => {
      const number = texts(page).find((o) => o.y === 812 && o.text.includes(' / '))!;
      expect(number.text).toBe(`${i + 1} / 3`);
      expect(number.x + FIXED_FONT.widthOfTextAtSize(number.text, 7)).toBeCloseTo(561.28, 6);
      expect(texts(page).find((o) => o.y === 812 && o.x === 34)!.text).toBe('Korvane - Frequency Analysis');
    });
  });
});

describe('texts from files', () => {
  test('stand as runs of their own, without direction marks, so the writer turns none of the text around them', () => {
    const input = report_input(1, { sourceFileName: 'a\u202eb.fft', displayAmplitudeType: 'RMS' });
    input.channel = { ...input.channel, name: 'Ch \u05d0', yUnit: '\u05d0\u05d1' };
    const plan = plan_of(input);
    const page1 = ops_of(plan.pages[0]).map((o) => o.text);
    expect(page1).toEqual(expect.arrayContaining(['ab.fft', 'Ch \u05d0', '\u05d0\u05d1', ' RMS']));
    const table = ops_of(plan.pages[1]).map((o) => o.text);
    expect(table).toEqual(expect.arrayContaining(['[', '\u05d0\u05d1', ' RMS]', 'File: ', 'ab.fft', ' | Channel: ']));
    expect(texts(plan.pages[1]).map((o) => o.text)).toContain('File: ab.fft | Channel: Ch \u05d0 | Significant: 1');
  });
});

describe('the settings the analysis used', () => {
  test('come from the result config', () => {
    const input = report_input(0, { language: 'bg' });
    input.result.config = {
      ...input.result.config,
      globalThresholdRatio: 0.0125,
      harmonicClassificationToleranceBins: 1.5,
      separationBins: 7,
    };
    const page = texts(plan_of(input).pages[1]).map((o) => o.text);
    expect(page).toEqual(
      expect.arrayContaining(['1.25 % Amax', '0.5 % Amax', '0.2 % Amax', '1.5 bins', '10 bins', '2 bins', '7 bins']),
    );
    expect(page[0]).toBe('4. Настройки за анализ на пиковете');
  });
});
