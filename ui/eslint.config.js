// Lint of the page's TypeScript: the rules of hooks and complete dependency lists as errors, the
// React compiler's checks that the code keeps, the recommended TypeScript set, no import cycle
// (type-only imports count), the layers' imports one way (nothing imports the views, which are
// on top, and the bridge to the shell, at the bottom, imports none of the page's other layers),
// and no spread into a call's arguments (src/lint_rules.test.ts tries it on examples).
import js from '@eslint/js';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import { defineConfig } from 'eslint/config';
import globals from 'globals';
import tseslint from 'typescript-eslint';

/** Spreads into a call's or a constructor's arguments; a loop or a reduce takes an array of any length. */
export const SPREAD_ARGUMENTS = ['CallExpression', 'NewExpression'].map((node) => ({
  selector: `${node} > SpreadElement.arguments`,
  message: 'No spread into arguments: a long array overflows the stack. Use a loop or a reduce.',
}));

export default defineConfig(
  { ignores: ['dist/'] },
  {
    files: ['src/**/*.{ts,tsx}'],
    extends: [js.configs.recommended, tseslint.configs.recommended, reactHooks.configs.flat.recommended],
    languageOptions: { globals: globals.browser },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    plugins: { 'import-x': importX },
    settings: {
      'import-x/extensions': ['.ts', '.tsx', '.js'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js'] })],
    },
    rules: {
      'import-x/no-cycle': ['error', { includeTypes: true }],
      'import-x/no-restricted-paths': [
        'error',
        {
          zones: [
            {
              target: './src/!(views)/**',
              from: './src/views',
              message: 'The views are the top layer: nothing below them imports them.',
            },
            {
              target: './src/shell',
              from: [
                './src/app',
                './src/charts',
                './src/report',
                './src/export',
                './src/comparison',
                './src/recorder',
                './src/analysis',
              ],
              message: 'The bridge to the shell is the bottom layer.',
            },
          ],
        },
      ],
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      'react-hooks/incompatible-library': 'error',
      'react-hooks/unsupported-syntax': 'error',
      // Off: the page keeps the latest props and callbacks in refs written during render, and
      // syncs some state from props in effects; both are deliberate patterns here.
      'react-hooks/refs': 'off',
      'react-hooks/set-state-in-effect': 'off',
      // An object without some of its keys is taken apart with the rest as the wanted part.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
      // Every argument of a call takes a place on the stack: a spread of a long array (a spectrum
      // of a million lines) overflows it and throws.
      'no-restricted-syntax': ['error', ...SPREAD_ARGUMENTS],
    },
  },
  {
    // Tests read into chart options that carry no types.
    files: ['src/**/*.test.ts'],
    rules: { '@typescript-eslint/no-explicit-any': 'off' },
  },
);
