import { describe, expect, it } from 'vitest';
import { closed_file_text, composed_text, isolate, isolated_message, message_parts } from './file_text';

const RLO = '\u202e';
const PDF = '\u202c';
const FSI = '\u2068';
const PDI = '\u2069';
const LRM = '\u200e';

describe('file texts', () => {
  it.each([
    ['plain', 'pump 1.fft', 'pump 1.fft'],
    ['an open override is closed', `a${RLO}bc`, `a${RLO}bc${PDF}`],
    ['a closed override stays', `a${RLO}b${PDF}c`, `a${RLO}b${PDF}c`],
    ['a closing mark that closes nothing goes', `a${PDF}b${PDI}c`, 'abc'],
    ['a closing isolate ends the embeddings inside it', `${FSI}${RLO}a${PDI}b`, `${FSI}${RLO}a${PDI}b`],
    ['an embedding mark cannot close an isolate', `${FSI}a${PDF}b`, `${FSI}ab${PDI}`],
    ['nested: closed in order', `${RLO}a${FSI}b`, `${RLO}a${FSI}b${PDI}${PDF}`],
    ['line breaks are blanks', 'a\nb\r\nc\u2029d', 'a b  c d'],
  ])('%s', (_, text, want) => {
    expect(closed_file_text(text)).toBe(want);
  });

  it('isolates only a text that can turn its neighbours', () => {
    expect(isolate('pump.fft')).toBe('pump.fft');
    expect(isolate(`x${RLO}y`)).toBe(`${LRM}${FSI}x${RLO}y${PDF}${PDI}${LRM}`);
    expect(isolate('שלום')).toBe(`${LRM}${FSI}שלום${PDI}${LRM}`);
    expect(composed_text(['RPM ', { file: `a${RLO}b` }, ' – 1500'])).toBe(
      `RPM ${LRM}${FSI}a${RLO}b${PDF}${PDI}${LRM} – 1500`,
    );
  });

  it('finds the names a message quotes and the names it is given', () => {
    expect(message_parts("Signal 'O'Brien x' (unknown type) skipped.")).toEqual([
      "Signal '",
      { file: "O'Brien x" },
      "' (unknown type) skipped.",
    ]);
    expect(message_parts('Cannot open /d/a b.fft: no such file', ['/d/a b.fft'])).toEqual([
      'Cannot open ',
      { file: '/d/a b.fft' },
      ': no such file',
    ]);
    expect(message_parts("it's fine")).toEqual(["it's fine"]);
    expect(isolated_message(`Грешка при запис на PNG файла '/t/${RLO}x.png': denied`)).toBe(
      `Грешка при запис на PNG файла '${LRM}${FSI}/t/${RLO}x.png${PDF}${PDI}${LRM}': denied`,
    );
  });
});
