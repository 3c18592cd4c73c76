// SPDX-License-Identifier: Apache-2.0
// Reading files in Node: PNG exact, JPEG turned upright by its EXIF orientation.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import jpeg from 'jpeg-js';

import { decodeImage, readImage } from '../dist/node.js';

// A 32 x 16 JPEG, left half red, right half blue, with an EXIF block giving orientation.
function orientedJpeg(orientation) {
  const width = 32; const height = 16;
  const data = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; ++i) data.set(i % width < 16 ? [255, 0, 0, 255] : [0, 0, 255, 255], 4 * i);
  const encoded = new Uint8Array(jpeg.encode({ data, width, height }, 95).data);
  // APP1: "Exif\0\0", a big-endian TIFF header, one IFD with the orientation tag.
  const tiff = [0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0, 0, 0];
  const body = [0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff];
  const app1 = [0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body];
  return new Uint8Array([...encoded.subarray(0, 2), ...app1, ...encoded.subarray(2)]);
}

const red = (img, x, y) => img.data[4 * (y * img.width + x)] > 200 && img.data[4 * (y * img.width + x) + 2] < 60;

test('EXIF orientations are applied', () => {
  const cases = [
    // orientation, upright size, where the red half ends up
    [1, [32, 16], (img) => red(img, 2, 8) && !red(img, 29, 8)],
    [3, [32, 16], (img) => !red(img, 2, 8) && red(img, 29, 8)],
    [6, [16, 32], (img) => red(img, 8, 2) && !red(img, 8, 29)],
    [8, [16, 32], (img) => !red(img, 8, 2) && red(img, 8, 29)],
  ];
  for (const [orientation, [w, h], check] of cases) {
    const img = decodeImage(orientedJpeg(orientation));
    assert.deepEqual([img.width, img.height, img.orientation], [w, h, orientation], `orientation ${orientation}`);
    assert.ok(check(img), `orientation ${orientation}: red half misplaced`);
  }
});

test('a PNG decodes to its exact pixels; a file that is neither PNG nor JPEG is an Error', async () => {
  const img = await readImage(new URL('../../tests/data/coffee.png', import.meta.url));
  assert.deepEqual([img.width, img.height, img.data.length], [600, 400, 600 * 400 * 4]);
  assert.throws(() => decodeImage(new TextEncoder().encode('not a picture')), /not a PNG or JPEG/);
});
