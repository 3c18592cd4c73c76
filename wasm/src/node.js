// SPDX-License-Identifier: Apache-2.0
// Reading PNG and JPEG files in Node, for crop(), crops() and analyse():
//   import { readImage } from 'findrect/node';
//   const image = await readImage('photo.jpg');     // {data, width, height}, RGBA
// Decoded by pngjs and jpeg-js: pure JavaScript, so the package installs
// without native add-ons or binaries fetched at install time. JPEGs are
// turned upright by their EXIF orientation, as in a browser.
import { constants } from 'node:fs';
import { open } from 'node:fs/promises';
import jpeg from 'jpeg-js';
import pngjs from 'pngjs';

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

// The EXIF orientation (1..8) of a JPEG, 1 when it has none.
export function exifOrientation(bytes) {
  let i = 2;
  while (i + 4 <= bytes.length && bytes[i] === 0xff) {
    const marker = bytes[i + 1];
    const length = (bytes[i + 2] << 8) | bytes[i + 3];
    if (marker === 0xda || length < 2) break;   // image data: no more headers
    const start = i + 4;
    if (marker === 0xe1 && length >= 16 && String.fromCharCode(...bytes.subarray(start, start + 4)) === 'Exif') {
      const tiff = start + 6;
      const little = bytes[tiff] === 0x49;
      const u16 = (o) => (little ? bytes[o] | (bytes[o + 1] << 8) : (bytes[o] << 8) | bytes[o + 1]);
      const u32 = (o) => (little ? u16(o) + u16(o + 2) * 65536 : u16(o) * 65536 + u16(o + 2));
      const end = i + 2 + length;
      const ifd = tiff + u32(tiff + 4);
      if (ifd + 2 > end) return 1;
      const entries = u16(ifd);
      for (let e = 0; e < entries && ifd + 2 + 12 * e + 12 <= end; ++e) {
        const entry = ifd + 2 + 12 * e;
        if (u16(entry) === 0x0112) {
          const v = u16(entry + 8);
          return v >= 1 && v <= 8 ? v : 1;
        }
      }
      return 1;
    }
    i += 2 + length;
  }
  return 1;
}

// The RGBA picture turned upright for an EXIF orientation.
export function orient(image, orientation) {
  if (orientation === 1) return image;
  const { width: w, height: h, data } = image;
  const swap = orientation >= 5;
  const W = swap ? h : w;
  const H = swap ? w : h;
  const out = new Uint8Array(W * H * 4);
  const src = new Uint32Array(data.buffer, data.byteOffset, w * h);
  const dst = new Uint32Array(out.buffer);
  for (let y = 0; y < H; ++y) {
    for (let x = 0; x < W; ++x) {
      // (x, y) upright comes from (sx, sy) as stored.
      let sx; let sy;
      switch (orientation) {
        case 2: sx = w - 1 - x; sy = y; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sx = x; sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        default: sx = w - 1 - y; sy = x; break;   // 8
      }
      dst[y * W + x] = src[sy * w + sx];
    }
  }
  return { data: out, width: W, height: H };
}

// Decodes PNG or JPEG bytes to RGBA, with the EXIF orientation it was
// turned upright by (1 for a PNG); throws an Error naming the problem.
export function decodeImage(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (PNG_SIGNATURE.every((v, i) => b[i] === v)) {
    const png = pngjs.PNG.sync.read(Buffer.from(b.buffer, b.byteOffset, b.byteLength));
    return { data: new Uint8Array(png.data.buffer, png.data.byteOffset, png.data.byteLength), width: png.width, height: png.height, orientation: 1 };
  }
  if (b[0] === 0xff && b[1] === 0xd8) {
    const j = jpeg.decode(b, { useTArray: true, formatAsRGBA: true, maxMemoryUsageInMB: 2048, maxResolutionInMP: 250 });
    const orientation = exifOrientation(b);
    return { ...orient({ data: j.data, width: j.width, height: j.height }, orientation), orientation };
  }
  throw new Error('not a PNG or JPEG file');
}

// No PNG or JPEG within jpeg-js's limit of 250 megapixels takes more.
const MOST_FILE_BYTES = 250e6 * 8 + (1 << 20);

// The bytes of a picture file, read as the native tool reads one: regular
// files only (a device or a FIFO is refused at once, without blocking), the
// signature first, no more bytes than a picture takes.
async function readPictureFile(path) {
  const file = await open(path, constants.O_RDONLY | constants.O_NONBLOCK);
  try {
    const info = await file.stat();
    if (!info.isFile()) {
      throw new Error(info.isDirectory() ? 'is a folder, not a picture'
        : info.isFIFO() ? 'is a named pipe (FIFO), not a picture file'
          : info.isCharacterDevice() || info.isBlockDevice() ? 'is a device, not a picture file'
            : 'not a regular file');
    }
    const head = Buffer.alloc(8);
    const { bytesRead } = await file.read(head, 0, 8, 0);
    if (bytesRead === 0) throw new Error('empty file');
    if (!isPicture(head.subarray(0, bytesRead))) throw new Error('not a PNG or JPEG file');
    if (info.size > MOST_FILE_BYTES) throw new Error(`file holds more than ${MOST_FILE_BYTES} bytes`);
    return await file.readFile();
  } finally {
    await file.close();
  }
}

function isPicture(b) {
  return PNG_SIGNATURE.every((v, i) => b[i] === v) || (b[0] === 0xff && b[1] === 0xd8);
}

/** Reads a PNG or JPEG file (a path, or its bytes) into {data, width, height, orientation}. */
export async function readImage(source) {
  const bytes = typeof source === 'string' || source instanceof URL ? await readPictureFile(source) : source;
  return decodeImage(bytes);
}
