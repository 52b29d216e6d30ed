// Texts that come from files (file names, channel names, units, metadata) shown beside the page's
// own texts. The direction marks that such a text opens are closed within it, so that a name
// holding a right-to-left override without its closing mark cannot turn the text after it
// around; line breaks become blanks, as the text stands on one line. `isolate` also wraps it in
// FIRST STRONG ISOLATE … POP DIRECTIONAL ISOLATE, for plain texts (canvas charts, native
// tooltips, message boxes) where no element can isolate it: a text that holds no right-to-left
// letter and no direction mark cannot move its neighbours, and stays as it is.

const LRE = '\u202a';
const RLE = '\u202b';
const PDF = '\u202c';
const LRO = '\u202d';
const RLO = '\u202e';
const LRI = '\u2066';
const RLI = '\u2067';
const FSI = '\u2068';
const PDI = '\u2069';
export const ELLIPSIS = '…';
const LRM = '\u200e';

const EMBEDDINGS = new Set([LRE, RLE, LRO, RLO]);
const ISOLATES = new Set([LRI, RLI, FSI]);
const LINE_BREAKS = /[\r\n\u0085\u2028\u2029]/g;
const DIRECTION_MARKS = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;
// Right-to-left letters (Hebrew, Arabic, Syriac, Thaana, N'Ko and their neighbours, their
// presentation forms, the right-to-left scripts beyond the first plane) and the marks that turn text.
const TURNS_TEXT =
  /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefe\u{10800}-\u{10fff}\u{1e800}-\u{1efff}\u061c\u200f\u202a-\u202e\u2066-\u2069]/u;

/** Whether the text can change the order of the text around it. */
const can_turn_text = (text: string): boolean => TURNS_TEXT.test(text);

/**
 * The text with every embedding, override and isolate it opens closed at its end, the closing
 * marks that close nothing dropped, and line breaks as blanks.
 */
export function closed_file_text(text: string | null | undefined): string {
  if (text == null) return '';
  const s = String(text).replace(LINE_BREAKS, ' ');
  if (!/[\u202a-\u202e\u2066-\u2069]/.test(s)) return s;
  const open: ('e' | 'i')[] = [];
  let out = '';
  for (const c of s) {
    if (EMBEDDINGS.has(c)) open.push('e');
    else if (ISOLATES.has(c)) open.push('i');
    else if (c === PDF) {
      // Closes the last embedding, never one outside the isolate it stands in.
      if (open.length === 0 || open[open.length - 1] !== 'e') continue;
      open.pop();
    } else if (c === PDI) {
      // Closes the last isolate and every embedding opened inside it.
      const at = open.lastIndexOf('i');
      if (at < 0) continue;
      open.length = at;
    }
    out += c;
  }
  for (let i = open.length - 1; i >= 0; i--) out += open[i] === 'i' ? PDI : PDF;
  return out;
}

/**
 * The text isolated from its neighbours in a plain text of the page's direction (left to right).
 * A left-to-right mark stands on each side of the isolate, for text engines that take the isolate
 * marks for neutral ones (the web view's canvas): digits and blanks after a right-to-left text
 * would join it there, and the mark keeps them on the page's side.
 */
export function isolate(text: string | null | undefined): string {
  const s = closed_file_text(text);
  return can_turn_text(s) ? LRM + FSI + s + PDI + LRM : s;
}

/** The text without direction marks: for a writer that lays out every text left to right (the PDF report). */
export function without_direction_marks(text: string): string {
  return text.replace(DIRECTION_MARKS, '');
}

/** A part of a composed text: the page's own text, or a text from a file. */
export type TextPart = string | { file: string | null | undefined };

export const is_file_part = (p: TextPart): p is { file: string | null | undefined } => typeof p !== 'string';

/** The parts as one plain text, the file texts isolated. */
export function composed_text(parts: readonly TextPart[]): string {
  return parts.map((p) => (is_file_part(p) ? isolate(p.file) : p)).join('');
}

/**
 * The parts of a message with its quoted names (a name between single quotes, as the back end
 * quotes names in its messages) and the given names as file texts.
 */
export function message_parts(text: string, names: readonly (string | null | undefined)[] = []): TextPart[] {
  const known = [...new Set(names.filter((n): n is string => !!n && n.length > 0))].sort((a, b) => b.length - a.length);
  const out: TextPart[] = [];
  let plain = '';
  const flush = () => {
    if (plain) out.push(plain);
    plain = '';
  };
  let i = 0;
  while (i < text.length) {
    const name = known.find((n) => text.startsWith(n, i));
    if (name) {
      flush();
      out.push({ file: name });
      i += name.length;
      continue;
    }
    // A quote that opens a name: at the start or after a blank or an opening bracket; it closes at
    // the first quote followed by the end, a blank or punctuation.
    if (text[i] === "'" && (i === 0 || /[\s([]/.test(text[i - 1]))) {
      const close = /'(?=$|[\s.,:;!?)\]])/g;
      close.lastIndex = i + 1;
      const m = close.exec(text);
      if (m && m.index > i + 1) {
        plain += "'";
        flush();
        out.push({ file: text.slice(i + 1, m.index) });
        plain = "'";
        i = m.index + 1;
        continue;
      }
    }
    plain += text[i];
    i++;
  }
  flush();
  return out;
}

/** A message as a plain text with its names isolated (native message boxes, tooltips). */
export function isolated_message(text: string, names: readonly (string | null | undefined)[] = []): string {
  return composed_text(message_parts(text, names));
}
