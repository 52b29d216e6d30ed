// Text of the frequency-analysis report laid on lines of a width: a composed text wrapped
// greedily, with each text from a file a run of its own, and items on lines with a gap between
// them. The fonts are only measured here.

import { is_file_part, without_direction_marks, type TextPart } from '../format/file_text';

export interface MeasuringFont {
  widthOfTextAtSize(text: string, size: number): number;
}

/** A run of a report line: text drawn on its own at `x` from the line's start. */
export interface ReportRun {
  text: string;
  x: number;
}
/**
 * A line of a report text: its runs left to right. Each text from a file is a run of its own, so
 * the PDF writer, which lays out a run of right-to-left letters backwards and applies no bidi
 * algorithm across runs, can turn no text of the page around it.
 */
export type ReportLine = ReportRun[];

/** A piece of text between blanks, in fragments of the parts it is made of. */
type Fragment = { part: number; text: string };

/**
 * The lines of a composed text wrapped to a width: pieces between runs of white space, a piece
 * too wide for a line broken into parts character by character, then filled greedily. No piece
 * gives one empty line. Direction marks of the file texts are left out: the writer draws every
 * run left to right.
 */
export function wrap_report_parts(
  parts: readonly TextPart[],
  font: MeasuringFont,
  size: number,
  maxWidth: number,
): ReportLine[] {
  const width = (s: string) => (s === '' ? 0 : font.widthOfTextAtSize(s, size));
  const texts = parts.map((p) => (is_file_part(p) ? without_direction_marks(p.file ?? '') : p));
  const pieces: Fragment[][] = [];
  let piece: Fragment[] = [];
  const add = (part: number, ch: string) => {
    const last = piece[piece.length - 1];
    if (last?.part === part) last.text += ch;
    else piece.push({ part, text: ch });
  };
  const pieceWidth = (p: Fragment[]) => p.reduce((w, f) => w + width(f.text), 0);
  const end = () => {
    if (piece.length === 0) return;
    if (pieceWidth(piece) <= maxWidth) {
      pieces.push(piece);
    } else {
      const whole = piece;
      piece = [];
      for (const f of whole) {
        for (const ch of f.text) {
          if (piece.length > 0 && pieceWidth(piece) + width(ch) > maxWidth) {
            pieces.push(piece);
            piece = [];
          }
          add(f.part, ch);
        }
      }
      pieces.push(piece);
    }
    piece = [];
  };
  texts.forEach((text, k) => {
    for (const ch of text) {
      if (/\s/.test(ch)) end();
      else add(k, ch);
    }
  });
  end();
  if (pieces.length === 0) return [[{ text: '', x: 0 }]];
  // A line as runs. The blank between two pieces of different parts goes with the page's own
  // text (a right-to-left run is laid out backwards, its blanks too), or stands alone between two
  // file texts.
  const own = (part: number) => !is_file_part(parts[part]);
  const runs_of = (line: Fragment[][]): Fragment[] => {
    const out: Fragment[] = [];
    line.forEach((p, i) =>
      p.forEach((f, j) => {
        const last = out[out.length - 1];
        const blank = i > 0 && j === 0;
        if (last && last.part === f.part) last.text += (blank ? ' ' : '') + f.text;
        else if (!blank || !last) out.push({ ...f });
        else if (own(last.part)) {
          last.text += ' ';
          out.push({ ...f });
        } else if (own(f.part)) out.push({ part: f.part, text: ` ${f.text}` });
        else out.push({ part: -1, text: ' ' }, { ...f });
      }),
    );
    return out;
  };
  const lineWidth = (line: Fragment[][]) => runs_of(line).reduce((w, f) => w + width(f.text), 0);
  const lines: Fragment[][][] = [];
  let line: Fragment[][] = [];
  for (const p of pieces) {
    if (line.length === 0 || lineWidth([...line, p]) <= maxWidth) {
      line.push(p);
    } else {
      lines.push(line);
      line = [p];
    }
  }
  lines.push(line);
  return lines.map((l) => {
    let x = 0;
    return runs_of(l).map((f) => {
      const run = { text: f.text, x };
      x += width(f.text);
      return run;
    });
  });
}

/** The lines of a text wrapped to a width (`wrap_report_parts` of the one text). */
export function wrap_report_text(text: string, font: MeasuringFont, size: number, maxWidth: number): string[] {
  return wrap_report_parts([text], font, size, maxWidth).map((l) => l.map((r) => r.text).join(''));
}

/**
 * Items on lines, each a run of its own `gap` (its width at the size) after the one before, a line
 * holding as many as fit the width; an item wider than a line wraps on lines of its own.
 */
export function item_lines(
  items: readonly string[],
  gap: string,
  font: MeasuringFont,
  size: number,
  maxWidth: number,
): ReportLine[] {
  const width = (s: string) => font.widthOfTextAtSize(s, size);
  const space = width(gap);
  const lines: ReportLine[] = [];
  let line: ReportLine = [];
  let end = 0;
  for (const item of items) {
    const itemWidth = width(item);
    if (line.length > 0 && end + space + itemWidth <= maxWidth) {
      line.push({ text: item, x: end + space });
      end += space + itemWidth;
      continue;
    }
    if (line.length > 0) lines.push(line);
    const wrapped = wrap_report_text(item, font, size, maxWidth);
    for (const part of wrapped.slice(0, -1)) lines.push([{ text: part, x: 0 }]);
    const last = wrapped[wrapped.length - 1];
    line = [{ text: last, x: 0 }];
    end = width(last);
  }
  if (line.length > 0) lines.push(line);
  return lines;
}
