// SPDX-License-Identifier: Apache-2.0
// The README's JavaScript example runs as written, from the checkout's root.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { crops } from '../dist/findrect.js';

const here = new URL('..', import.meta.url).pathname;
const root = new URL('../..', import.meta.url).pathname;

test('the README example crops a path in Node', async () => {
  const readme = readFileSync(join(root, 'README.md'), 'utf8');
  const [, example] = readme.match(/```js\n([\s\S]*?)```/);
  // Inside the package folder, so that 'findrect' resolves to this package.
  const dir = mkdtempSync(join(here, '.readme-'));
  try {
    const file = join(dir, 'example.mjs');
    writeFileSync(file, `${example}\nconsole.log(JSON.stringify({ square, wide }));\n`);
    const got = JSON.parse(execFileSync('node', [file], { cwd: root }));
    const boosts = [{ x: 150, y: 40, width: 160, height: 160 }];
    const [square, wide] = await crops(join(root, 'tests/data/chelsea.png'), { aspects: ['1:1', '16:9'], boosts });
    assert.deepEqual(got, { square, wide });
    assert.equal(square.aspect, '1:1');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
