// The page's lint (eslint.config.js) run on small examples of the code it refuses and keeps.
import { describe, expect, it } from 'vitest';
import { ESLint } from 'eslint';

const eslint = new ESLint();

/** The rules that refuse `code` as a file of the page. */
async function refusals(code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: 'src/lint_example.ts' });
  return result.messages.map((m) => m.ruleId ?? m.message);
}

describe('spreads into arguments', () => {
  it.each([
    ['export const top = (a: number[]) => Math.max(...a);', ['no-restricted-syntax']],
    ['export const more = (a: number[], b: number[]) => a.push(...b);', ['no-restricted-syntax']],
    ['export const text = (a: number[]) => String.fromCharCode(...a);', ['no-restricted-syntax']],
    ['export const made = (a: number[]) => new Set(...[a]);', ['no-restricted-syntax']],
    ['export const top = (a: number[]) => a.reduce((m, v) => Math.max(m, v), -Infinity);', []],
    ['export const copy = (a: number[]) => [...a];', []],
    ['export const set = (a: number[]) => new Set([...a]);', []],
  ])('%s', async (code, rules) => {
    expect(await refusals(code)).toEqual(rules);
  });

  it('says why', async () => {
    const [result] = await eslint.lintText('export const top = (a: number[]) => Math.min(...a);', {
      filePath: 'src/lint_example.ts',
    });
    expect(result.messages[0].message).toMatch(/^No spread into arguments: a long array overflows the stack/);
  });
});
