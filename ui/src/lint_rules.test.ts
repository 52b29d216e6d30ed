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

describe('the layers import downward', () => {
  /** The rules that refuse a file at `filePath` importing `from`. */
  const import_refusals = async (filePath: string, from: string) => {
    const [result] = await eslint.lintText(`export * from '${from}';\n`, { filePath });
    return result.messages.map((m) => `${m.ruleId}: ${m.message}`);
  };

  it.each([
    ['page logic, an app service', 'src/recorder/lint_example.ts', '../app/backend', 'page logic'],
    [
      'a chart option builder, a chart component',
      'src/chart_options/lint_example.ts',
      '../charts/use_gl_chart',
      'chart option builders',
    ],
    ['the PDF report, a save action', 'src/report/lint_example.ts', '../export/exports', 'the PDF report'],
    ['a format, page logic', 'src/format/lint_example.ts', '../recorder/block_geometry', 'models, formats and texts'],
    ['an app service, a view', 'src/app/lint_example.ts', '../views/page_state', 'app services'],
    ['a view, the root', 'src/views/lint_example.ts', '../startup_requests', 'views'],
  ])('refuses %s', async (_case, filePath, from, layer) => {
    expect(await import_refusals(filePath, from)).toEqual([
      `import-x/no-restricted-paths: Unexpected path "${from}" imported in restricted zone. The layer of ${layer} imports only the layers below it (docs/ARCHITECTURE.md).`,
    ]);
  });

  it('refuses the bridge to the layers above the app services', async () => {
    expect(await import_refusals('src/views/lint_example.ts', '../shell')).toEqual([
      'import-x/no-restricted-paths: Unexpected path "../shell" imported in restricted zone. The bridge to the shell is reached through the app services (app/backend.ts).',
    ]);
  });

  it.each([
    ['page logic, a chart option builder', 'src/recorder/lint_example.ts', '../chart_options/least_span'],
    ['a chart component, an app service', 'src/charts/lint_example.ts', '../app/backend'],
    ['an app service, the bridge', 'src/app/lint_example.ts', '../shell'],
    ['a view, a chart component', 'src/views/lint_example.ts', '../charts/frame_batch'],
  ])('keeps %s', async (_case, filePath, from) => {
    expect(await import_refusals(filePath, from)).toEqual([]);
  });
});
