// SPDX-License-Identifier: Apache-2.0
// npm pack gives a package that installs into another project and crops from there.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

const here = new URL('..', import.meta.url).pathname;

test('the package, the module and the project share one version', async () => {
  const { version } = await import('../dist/findrect.js');
  const project = readFileSync(new URL('../../VERSION', import.meta.url), 'utf8').trim();
  assert.equal(JSON.parse(readFileSync(new URL('../package.json', import.meta.url))).version, project);
  assert.equal(await version(), project);
});

test('npm pack, npm install ./findrect-*.tgz, import and crop', () => {
  const dir = mkdtempSync(join(tmpdir(), 'findrect-pack-'));
  try {
    const [packed] = JSON.parse(execFileSync('npm', ['pack', '--json', '--pack-destination', dir], { cwd: here }));
    const files = packed.files.map((f) => f.path);
    for (const f of ['dist/findrect.js', 'dist/findrect.d.ts', 'dist/findrect-core.js', 'dist/findrect-core.wasm',
      'dist/smartcrop.js', 'dist/worker.js', 'dist/worker-client.js', 'dist/node.js', 'README.md']) {
      assert.ok(files.includes(f), `${f} missing from the package`);
    }
    writeFileSync(join(dir, 'package.json'), JSON.stringify({ name: 'consumer', private: true, type: 'module' }));
    execFileSync('npm', ['install', '--no-audit', '--no-fund', '--prefer-offline', `./${packed.filename}`],
      { cwd: dir, stdio: 'pipe' });
    const photo = new URL('../../tests/data/coffee.png', import.meta.url).pathname;
    writeFileSync(join(dir, 'use.js'), `
      import FindRect from 'findrect';
      import { readImage } from 'findrect/node';
      import smartcrop from 'findrect/smartcrop';
      const api = await FindRect.load();
      const image = await readImage(${JSON.stringify(photo)});
      const [c] = await api.crops(image, { aspects: ['1:1'] });
      const { topCrop } = await smartcrop.crop(image, { width: 1, height: 1 });
      console.log(JSON.stringify({ c, topCrop }));`);
    const out = JSON.parse(execFileSync('node', ['use.js'], { cwd: dir }));
    assert.deepEqual([out.c.width, out.c.height], [400, 400]);
    assert.deepEqual(out.topCrop, { x: out.c.x, y: out.c.y, width: 400, height: 400 });
    assert.equal(JSON.parse(readFileSync(join(dir, 'node_modules/findrect/package.json'))).name, 'findrect');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
