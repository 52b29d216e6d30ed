import { describe, expect, it } from 'vitest';
import { statistics_table_of_reply } from './statistics';
import { merge_statistics_tables, statistics_reply_pieces, statistics_table_of_piece } from './statistics_pieces';
import { stats } from './test_statistics';

describe('a reply cut into pieces parsed apart', () => {
  // Rows whose lists differ in length (one row wider than the channels), labels with quotes and
  // the rows' own key text in them.
  const list = (r: number, n: number) =>
    Array.from({ length: n }, (_, i) => stats(r + i / 8, r % 5 === 0 ? null : -r, 1e-7 * r, i));
  const rows = Array.from({ length: 41 }, (_, r) => ({
    startFrame: r * 100,
    timeSeconds: r / 3,
    rpm: r % 2 ? null : 1000 + r,
    rpmCoverage: r / 41,
    channels: list(r, 2),
    a: list(r, r === 17 ? 3 : 2),
    v: list(r, 2),
    d: r === 30 ? [] : list(r, 2),
  }));
  const reply = { blockFrames: 1024, hasTacho: true, channelLabels: ['"rows":[', ',{"startFrame":1'], rows };
  const whole = statistics_table_of_reply(reply);
  const parse = (text: string, count: number) => {
    const bytes = new TextEncoder().encode(text);
    const pieces = statistics_reply_pieces(bytes, count);
    const parts = pieces.map((p) =>
      statistics_table_of_piece(
        JSON.parse(p.prefix + new TextDecoder().decode(bytes.subarray(p.start, p.end)) + p.suffix),
      ),
    );
    return { pieces: pieces.length, table: merge_statistics_tables(parts) };
  };

  it.each([
    [1, 1],
    [2, 2],
    [4, 4],
    [7, 7],
    [100, 41],
  ])('in %i pieces (%i made) gives the table of the whole reply', (count, made) => {
    const r = parse(`${JSON.stringify(reply)}\n`, count);
    expect(r.pieces).toBe(made);
    expect(r.table).toEqual(whole);
  });

  it.each([
    ['no rows', JSON.stringify({ ...reply, rows: [] })],
    ['one row', JSON.stringify({ ...reply, rows: rows.slice(0, 1) })],
  ])('with %s stays whole', (_name, text) => {
    const r = parse(text, 4);
    expect(r.pieces).toBe(1);
    expect(r.table).toEqual(statistics_table_of_reply(JSON.parse(text)));
  });

  it('fails to parse, rather than gives other rows, where the rows are not the last member', () => {
    expect(() => parse(JSON.stringify({ ...reply, more: [{ startFrame: 1 }] }), 4)).toThrow(SyntaxError);
  });
});
