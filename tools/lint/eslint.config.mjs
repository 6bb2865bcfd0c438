// What tools/lint.sh holds the project's JavaScript to: ESLint's recommended
// rules, which catch swallowed errors (an empty catch block), unused
// functions and variables and names that are defined nowhere, and a few of
// our own style: strict equality, const and let rather than var.

import js from '@eslint/js';
import globals from 'globals';

const ours = {
  ...js.configs.recommended.rules,
  eqeqeq: 'error',
  'no-var': 'error',
  'prefer-const': 'error',
  'no-unused-vars': ['error', { vars: 'all', args: 'after-used', caughtErrors: 'all' }],
};

export default [
  {
    // The page's scripts: classic scripts in the browser and in its worker.
    files: ['web/page.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.browser } },
    rules: ours,
  },
  {
    files: ['web/worker.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.worker } },
    rules: ours,
  },
  {
    // The browser page's test driver, an ES module run by Node.js; the
    // functions it hands to the page run there, in the browser.
    files: ['tests/web/*.mjs'],
    languageOptions: { sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
    rules: ours,
  },
  {
    // The benchmark's runners of DuckDB and Polars, CommonJS for Node.js.
    files: ['bench/node/*.js'],
    languageOptions: { sourceType: 'commonjs', globals: { ...globals.node } },
    rules: ours,
  },
  {
    // This file.
    files: ['tools/lint/*.mjs'],
    languageOptions: { sourceType: 'module', globals: { ...globals.node } },
    rules: ours,
  },
];
