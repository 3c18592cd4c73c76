// SPDX-License-Identifier: Apache-2.0
// The JavaScript layer: inputs it takes, how refusals surface, boosts, the
// smartcrop.js call shape, and memory across calls.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import FindRect, { analyse, crop, crops, FindRectError, load, memoryInUse } from '../dist/findrect.js';
import smartcrop from '../dist/smartcrop.js';
import { readImage } from '../dist/node.js';
import { execFileSync } from 'node:child_process';
import { readFile, writeFile, mkdtemp, truncate } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const photo = await readImage(new URL('../../tests/data/chelsea.png', import.meta.url));   // 451 x 300

// A grey picture with one red block: its crops have an obvious place to go.
function blockPicture(width, height, block) {
  const data = new Uint8ClampedArray(width * height * 4).fill(128);
  for (let y = block.y; y < block.y + block.height; ++y) {
    for (let x = block.x; x < block.x + block.width; ++x) data.set([220, 30, 40, 255], 4 * (y * width + x));
  }
  return { data, width, height };
}

describe('inputs', () => {
  test('load resolves to the API, also as the default export', async () => {
    const api = await load();
    assert.equal(api.crops, crops);
    assert.equal(FindRect.crop, crop);
  });

  test('a Uint8Array or a Uint8ClampedArray with padding past the last pixel gives the same crop', async () => {
    const padded = new Uint8ClampedArray(photo.data.length + 64);
    padded.set(photo.data);
    const a = await crop(photo, { aspect: '4:5' });
    const b = await crop({ data: padded, width: photo.width, height: photo.height }, { aspect: '4:5' });
    assert.deepEqual(a, b);
  });

  test('typed arrays other than bytes are refused in words, not read as raw bytes', async () => {
    const n = photo.width * photo.height * 4;
    for (const Type of [Float32Array, Float64Array, Uint16Array, Int16Array, Int8Array, Uint32Array, Int32Array]) {
      const data = new Type(n).fill(100);
      await assert.rejects(crop({ data, width: photo.width, height: photo.height }), (e) => {
        assert.ok(e instanceof TypeError, `${Type.name}: ${e.name}`);
        assert.match(e.message, new RegExp(`Uint8ClampedArray or Uint8Array of RGBA bytes, got ${Type.name}`));
        return true;
      });
    }
    for (const data of [new DataView(new ArrayBuffer(n)), Array.from({ length: n }, () => 100), 'pixels']) {
      await assert.rejects(crop({ data, width: photo.width, height: photo.height }), TypeError);
    }
    const clamped = new Uint8ClampedArray(photo.data);
    assert.deepEqual(await crop({ data: clamped, width: photo.width, height: photo.height }), await crop(photo));
    assert.deepEqual(await crop({ data: Buffer.from(photo.data), width: photo.width, height: photo.height }),
      await crop(photo));
  });

  test('a path, a file: URL or a file\'s bytes are decoded by the Node reader, which names a file it cannot read', async () => {
    const url = new URL('../../tests/data/chelsea.png', import.meta.url);
    const expected = await crops(photo, { aspects: ['1:1', '16:9'] });
    for (const source of [fileURLToPath(url), url, await readFile(url), (await readFile(url)).buffer]) {
      assert.deepEqual(await crops(source, { aspects: ['1:1', '16:9'] }), expected);
    }
    assert.equal((await analyse(url)).orientation, 1);
    assert.equal((await analyse(photo)).orientation, 1);
    const folder = await mkdtemp(join(tmpdir(), 'findrect-'));
    const notes = join(folder, 'notes.heic');
    await writeFile(notes, 'not a picture');
    await assert.rejects(crops(notes), (e) => {
      assert.ok(e instanceof FindRectError && e.code === 'read-failed', `${e.name}: ${e.message}`);
      assert.equal(e.message, `${notes}: not a PNG or JPEG file`);
      return true;
    });
    await assert.rejects(crops(Buffer.from('not a picture')), /^FindRectError: not a PNG or JPEG file$/);
    await assert.rejects(crops(join(folder, 'missing.jpg')), { code: 'ENOENT' });
  });

  test('a path is read as the native tool reads one: no device, FIFO or non-picture is read whole', async () => {
    const folder = await mkdtemp(join(tmpdir(), 'findrect-'));
    const fifo = join(folder, 'fifo.jpg');
    execFileSync('mkfifo', [fifo]);
    const big = join(folder, 'zeros.png');
    await writeFile(big, '');
    await truncate(big, 1 << 30);   // 1 GB of zeros, sparse
    for (const [path, words] of [['/dev/zero', 'is a device'], [fifo, 'is a named pipe'], [big, 'not a PNG or JPEG'],
      [folder, 'is a folder']]) {
      await assert.rejects(crops(path), (e) => {
        assert.ok(e instanceof FindRectError, `${path}: ${e.name}: ${e.message}`);
        assert.ok(e.message.startsWith(`${path}: ${words}`), e.message);
        return true;
      });
    }
  });

  test('aspect ratios as text, pairs and objects; one crop each, in order', async () => {
    const got = await crops(photo, { aspects: ['16:9', '16x9', [9, 16], { width: 1, height: 1 }] });
    assert.deepEqual(got.map((c) => c.aspect), ['16:9', '16:9', '9:16', '1:1']);
    assert.deepEqual(got[0], got[1]);
    assert.deepEqual(await crops(photo, { aspects: [] }), []);
    for (const c of got) {
      const [w, h] = c.aspect.split(':').map(Number);
      assert.ok(Math.abs(c.width / c.height - w / h) < 0.05, `${c.aspect}: ${c.width} x ${c.height}`);
      assert.ok(c.x >= 0 && c.y >= 0 && c.x + c.width <= photo.width && c.y + c.height <= photo.height);
    }
  });
});

describe('refusals reject with the library\'s message', () => {
  const cases = [
    ['a ratio the parser refuses', photo, { aspects: ['16:0'] }, /16:0/],
    ['a ratio that is not W:H', photo, { aspects: ['wide'] }, /wide/],
    ['two ratios in one string', photo, { aspects: ['16:9\n1:1'] }, /16:9/],
    ['a boost with no area', photo, { boosts: [{ x: 10, y: 10, width: 0, height: 50 }] }, /^boost 0\b/],
    ['a boost weight that is not above 0', photo, { boosts: [{ x: 10, y: 10, width: 9, height: 9, weight: 0 }] }, /boost 0/],
    ['a keep rectangle wholly outside', photo, { keep: [{ x: 500, y: 0, width: 10, height: 10 }] }, /^keep 0\b/],
    ['an empty picture', { data: new Uint8Array(0), width: 0, height: 10 }, {}, /width|size|picture/i],
    ['pixels shorter than the size', { data: new Uint8Array(16), width: 3, height: 3 }, {}, /16 bytes/],
    ['a model the library does not have', photo, { model: 'Photo' }, /^model "Photo": expected seed or photo$/],
  ];
  for (const [what, image, options, message] of cases) {
    test(what, async () => {
      await assert.rejects(crops(image, options), (e) => {
        assert.ok(e instanceof FindRectError, `${e.name}: ${e.message}`);
        assert.equal(e.code, 'invalid-argument');
        assert.match(e.message, message);
        return true;
      });
    });
  }

  test('numbers with no 32-bit integer form are a TypeError before the module is called', async () => {
    await assert.rejects(crop(photo, { boosts: [{ x: 1.5, y: 0, width: 10, height: 10 }] }), TypeError);
    await assert.rejects(crop({ data: photo.data, width: 2 ** 32, height: 1 }), TypeError);
  });

  test('a refusal leaves the module usable', async () => {
    await assert.rejects(crop(photo, { aspect: '0:1' }));
    assert.equal((await crop(photo)).aspect, '1:1');
  });
});

describe('boosts', () => {
  test('a boost pulls the crop toward it', async () => {
    const picture = blockPicture(600, 300, { x: 420, y: 100, width: 100, height: 100 });
    const plain = await crop(picture, { aspect: '1:1' });
    assert.ok(plain.x > 150, `the block draws the crop right: x=${plain.x}`);
    const boosted = await crop(picture, { aspect: '1:1', boosts: [{ x: 0, y: 0, width: 120, height: 300, weight: 3 }] });
    assert.ok(boosted.x < plain.x, `boosted x=${boosted.x}, plain x=${plain.x}`);
  });
});

describe('analyse', () => {
  test('maps in working pixels, labels within the region count, crops on request', async () => {
    const a = await analyse(photo, { aspects: ['3:2'] });
    const { workingWidth, workingHeight, step } = a.geometry;
    assert.equal(step, 2 ** a.geometry.shift);
    assert.equal(a.fusedMap.length, workingWidth * workingHeight);
    assert.equal(a.planes.length, 3);
    for (const p of a.planes) assert.equal(p.length, workingWidth * workingHeight);
    assert.equal(a.segments.length, workingWidth * workingHeight);
    assert.ok(a.segments.every((l) => l >= 1 && l <= a.regionCount));
    assert.deepEqual(a.crops, await crops(photo, { aspects: ['3:2'] }));
  });

  test('the model: photo unless asked, seed when asked, each named in the analysis', async () => {
    const photoModel = await analyse(photo, { aspects: ['1:1', '9:16'] });
    const seed = await analyse(photo, { aspects: ['1:1', '9:16'], model: 'seed' });
    assert.equal(seed.model, 'seed');
    assert.equal(photoModel.model, 'photo');
    assert.deepEqual((await analyse(photo, { aspects: ['1:1', '9:16'], model: 'photo' })).crops, photoModel.crops);
    assert.deepEqual(await crops(photo, { aspects: ['1:1', '9:16'], model: 'seed' }), seed.crops);
    assert.notDeepEqual(photoModel.fusedMap, seed.fusedMap);
    await assert.rejects(crop(photo, { model: 7 }), TypeError);
  });

  test('a boost wholly outside the picture is reported as ignored and changes nothing', async () => {
    const outside = { x: 1000, y: 0, width: 50, height: 50, weight: 2 };
    const a = await analyse(photo, { aspects: ['1:1'], boosts: [outside] });
    assert.deepEqual(a.ignoredBoosts, [outside]);
    assert.deepEqual(a.crops, await crops(photo, { aspects: ['1:1'] }));
  });
});

describe('smartcrop.js call shape', () => {
  test('width and height choose the ratio, boost is honoured', async () => {
    const boost = [{ x: 0, y: 0, width: 100, height: 300, weight: 1 }];
    const { topCrop } = await smartcrop.crop(photo, { width: 160, height: 90, boost, minScale: 1 });
    const { aspect, kept, ...rect } = await crop(photo, { aspect: '160:90', boosts: boost });
    assert.deepEqual(topCrop, rect);
  });
});

describe('memory', () => {
  test('a 24-megapixel picture works, and its memory is given back after the call', async () => {
    const big = blockPicture(6000, 4000, { x: 4000, y: 1000, width: 1000, height: 1000 });
    const c = await crop(big, { aspect: '1:1' });
    assert.equal(c.height, 4000);
    assert.ok(c.x >= 1000, `x=${c.x}`);
    assert.ok(memoryInUse() < 200e6, `still holding ${memoryInUse()} bytes`);
    assert.deepEqual(await crop(photo), await crop(photo));
  });
});
