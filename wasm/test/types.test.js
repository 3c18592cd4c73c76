// SPDX-License-Identifier: Apache-2.0
// The TypeScript declarations compile, with --strict, against a consumer that
// uses every entry point through the package's export map, as a Node
// project without the DOM library would.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync, copyFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

const here = new URL('..', import.meta.url).pathname;
const tsc = createRequire(import.meta.url).resolve('typescript/bin/tsc');

test('the .d.ts files compile against a strict consumer', () => {
  const dir = mkdtempSync(join(tmpdir(), 'findrect-types-'));
  try {
    mkdirSync(join(dir, 'node_modules'));
    symlinkSync(here, join(dir, 'node_modules/findrect'));
    copyFileSync(new URL('types/consumer.ts', import.meta.url), join(dir, 'consumer.ts'));
    writeFileSync(join(dir, 'tsconfig.json'), JSON.stringify({
      compilerOptions: { strict: true, noEmit: true, module: 'nodenext', moduleResolution: 'nodenext',
        target: 'es2022', lib: ['es2022'], types: [], skipLibCheck: false },
      files: ['consumer.ts'],
    }));
    writeFileSync(join(dir, 'package.json'), JSON.stringify({ type: 'module' }));
    try {
      execFileSync(process.execPath, [tsc, '-p', dir], { encoding: 'utf8' });
    } catch (e) {
      assert.fail(e.stdout || e.message);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
