// SPDX-License-Identifier: Apache-2.0
// The pinned golden values of the photo cases, reached through this package:
// decoded pixels, the JavaScript layer, the glue and the wasm core. The
// expected values are read from the C++ golden suite's own table.
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { test } from 'node:test';

import { analyse } from '../dist/findrect.js';
import { readImage } from '../dist/node.js';

const root = new URL('../../', import.meta.url);
const table = readFileSync(new URL('tests/golden/golden_test.cpp', root), 'utf8');

// The seed model's row, or the photo model's (from its own table, below the seed's).
function pinned(name, model = 'seed') {
  const from = model === 'photo' ? table.indexOf('PHOTO-TABLE-BEGIN') : 0;
  const at = table.indexOf(`{"${name}",`, from);
  assert.ok(at >= 0, `no pinned row for ${name}`);
  // A row spans two lines.
  const row = table.slice(at + name.length + 3, table.indexOf('\n', table.indexOf('\n', at) + 1));
  const n = row.match(/0x[0-9a-f]+|-?\d+/g).map((v) => (v.startsWith('0x') ? BigInt(v) : Number(v)));
  const [width, height, inputHash, x, y, w, h, regionCount, labelsHash, p0, p1, p2, fusedHash] = n;
  return { width, height, inputHash, crop: { x, y, width: w, height: h }, regionCount, labelsHash,
    planeHashes: [p0, p1, p2], fusedHash };
}

// FNV-1a 64 over bytes, as the C++ suite hashes them.
function fnv1a(bytes, hash = 0xcbf29ce484222325n) {
  for (const b of bytes) hash = BigInt.asUintN(64, (hash ^ BigInt(b)) * 0x100000001b3n);
  return hash;
}

// The suite hashes opaque ARGB pixels as little-endian 32-bit values: B, G, R, 0xFF.
function argbHash({ data, width, height }) {
  const bytes = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    bytes.set([data[4 * i + 2], data[4 * i + 1], data[4 * i], 0xff], 4 * i);
  }
  return fnv1a(bytes);
}

const int32Bytes = (a) => new Uint8Array(a.buffer, a.byteOffset, a.byteLength);

// rocket.jpg through the native decoder's pixels (scripts/wasm test writes
// them): JPEG decoders differ in their last bits, and the pins are libjpeg's.
function readPpm(path) {
  const bytes = readFileSync(path);
  const header = bytes.subarray(0, 32).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\n/);
  const [width, height] = [Number(header[1]), Number(header[2])];
  const rgb = bytes.subarray(header[0].length);
  const data = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; ++i) data.set([rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255], 4 * i);
  return { data, width, height };
}
const dumps = new URL('build/wasm/photos/', root);

const cases = [
  ['coffee', () => readImage(new URL('tests/data/coffee.png', root))],
  ['rocket', () => readPpm(new URL('rocket.jpg.ppm', dumps))],
];

for (const [name, load] of cases) {
  for (const model of ['seed', 'photo']) {
    test(`golden case ${name} through the package, ${model} model`, { skip: name === 'rocket' && !existsSync(new URL('rocket.jpg.ppm', dumps)) && 'no decoded photos: run scripts/wasm test' }, async () => {
      const want = pinned(name, model);
      const image = await load();
      assert.equal(argbHash(image), want.inputHash, 'input pixels differ from the pinned ones');
      const a = await analyse(image, { aspects: ['1:1'], model });
      assert.equal(a.model, model);
      const { aspect, kept, ...rect } = a.crops[0];
      assert.deepEqual(rect, want.crop);
      assert.equal(aspect, '1:1');
      assert.equal(a.regionCount, want.regionCount);
      assert.equal(fnv1a(int32Bytes(a.segments)), want.labelsHash, 'segment labels');
      a.planes.forEach((p, i) => assert.equal(fnv1a(p), want.planeHashes[i], `saliency plane ${i}`));
      assert.equal(fnv1a(a.fusedMap), want.fusedHash, 'fused map');
    });
  }
}
