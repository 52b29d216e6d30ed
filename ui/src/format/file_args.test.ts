import { describe, expect, it } from 'vitest';
import { FileArgsWriter, file_args_json } from './file_args';

describe('file-writing arguments as JSON text', () => {
  it.each([
    ['/tmp/a.png', [], []],
    ['/tmp/Отчет "1".pdf', [0, 9, 10, 99, 100, 255], [0, 9, 10, 99, 100, 255]],
  ])('%s with %j', (path, bytes, want) => {
    expect(JSON.parse(file_args_json(path, Uint8Array.from(bytes)))).toEqual({ filePath: path, bytes: want });
  });

  it('writes texts as UTF-8 and grows past its first guess', () => {
    const w = new FileArgsWriter('x', 1);
    const text = `"Средно";${'0.125;'.repeat(1000)}µm²`;
    w.text('\uFEFF');
    w.text(text);
    w.bytes(Uint8Array.of(13, 10));
    const bytes = JSON.parse(w.finish()).bytes as number[];
    expect(bytes.slice(0, 3)).toEqual([0xef, 0xbb, 0xbf]);
    expect(new TextDecoder().decode(Uint8Array.from(bytes.slice(3)))).toBe(`${text}\r\n`);
  });
});
