// Lint of the page's TypeScript: the rules of hooks and complete dependency lists as errors, the
// React compiler's checks that the code keeps, the recommended TypeScript set, no import cycle
// (type-only imports count), the layers' imports one way (each layer of PAGE_LAYERS imports only
// the layers below it, and only the app services import the bridge to the shell), and no spread
// into a call's arguments (src/lint_rules.test.ts tries both on examples).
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

/** The page's layers, top to bottom, as docs/ARCHITECTURE.md maps them. */
export const PAGE_LAYERS = [
  { name: 'the root', paths: ['./src/AppRoot.tsx', './src/main.tsx', './src/startup_requests.ts'] },
  { name: 'views', paths: ['./src/views'] },
  { name: 'chart components', paths: ['./src/charts'] },
  { name: 'save actions', paths: ['./src/export'] },
  { name: 'app services', paths: ['./src/app'] },
  { name: 'the bridge to the shell', paths: ['./src/shell'] },
  { name: 'the PDF report', paths: ['./src/report'] },
  { name: 'page logic', paths: ['./src/recorder', './src/analysis'] },
  { name: 'chart option builders', paths: ['./src/chart_options'] },
  {
    name: 'models, formats and texts',
    paths: ['./src/comparison', './src/format', './src/settings', './src/locales', './src/workers'],
  },
  { name: 'wire records', paths: ['./src/types'] },
];

/** Import zones: each layer refuses the layers above it, and every layer above the app services the bridge. */
export const LAYER_ZONES = [
  ...PAGE_LAYERS.slice(1).map((layer, k) => ({
    target: layer.paths,
    from: PAGE_LAYERS.slice(0, k + 1).flatMap((above) => above.paths),
    message: `The layer of ${layer.name} imports only the layers below it (docs/ARCHITECTURE.md).`,
  })),
  {
    target: PAGE_LAYERS.slice(
      0,
      PAGE_LAYERS.findIndex((l) => l.paths.includes('./src/app')),
    ).flatMap((l) => l.paths),
    from: ['./src/shell'],
    message: 'The bridge to the shell is reached through the app services (app/backend.ts).',
  },
];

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
      'import-x/no-restricted-paths': ['error', { zones: LAYER_ZONES }],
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
