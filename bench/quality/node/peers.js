// SPDX-License-Identifier: Apache-2.0
// The npm peers of the crop-quality benchmark, on the same pictures and crop sizes as the others:
//   sharp      sharp's resize with fit 'cover' and position 'attention' at the crop's own size (no
//              scaling), whose reported crop offset is the crop
//   smartcrop  smartcrop.js's top crop, analysed on pixels that sharp decodes and shrinks
// Reads a JSON list of {file, crops: [[ratio, width, height], ...]} from the file named as the first
// argument; prints one JSON object per picture: {file, sharp: {ratio: [x, y, w, h]}, smartcrop: {...}}.
'use strict';
const fs = require('fs');
const sharp = require('sharp');
const smartcrop = require('smartcrop');

// smartcrop.js asks for the picture's size, then for its pixels at a smaller size: sharp does both.
const imageOperations = {
  open(file) {
    return sharp(file).metadata().then((m) => ({ file, width: m.width, height: m.height }));
  },
  resample(image, width, height) {
    return Promise.resolve({ file: image.file, width: Math.round(width), height: Math.round(height) });
  },
  getData(image) {
    return sharp(image.file)
      .resize(image.width, image.height, { fit: 'fill' })
      .ensureAlpha()
      .raw()
      .toBuffer()
      .then((data) => new smartcrop.ImgData(image.width, image.height, data));
  },
};

async function sharpAttention(file, width, height) {
  const { info } = await sharp(file)
    .resize(width, height, { fit: 'cover', position: sharp.strategy.attention })
    .raw()
    .toBuffer({ resolveWithObject: true });
  // sharp reports where the crop starts as a non-positive offset of the picture
  return [Math.abs(info.cropOffsetLeft || 0), Math.abs(info.cropOffsetTop || 0), width, height];
}

async function smartcropTop(file, width, height) {
  const result = await smartcrop.crop(file, { width, height, imageOperations });
  const c = result.topCrop;
  return [c.x, c.y, c.width, c.height];
}

async function picture(job) {
  const out = { file: job.file, sharp: {}, smartcrop: {} };
  for (const [ratio, width, height] of job.crops) {
    out.sharp[ratio] = await sharpAttention(job.file, width, height);
    out.smartcrop[ratio] = await smartcropTop(job.file, width, height);
  }
  return out;
}

async function main() {
  const jobs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
  const parallel = Number(process.argv[3] || 4);
  sharp.concurrency(1);
  let next = 0;
  async function worker() {
    while (next < jobs.length) {
      const job = jobs[next++];
      process.stdout.write(JSON.stringify(await picture(job)) + '\n');
    }
  }
  await Promise.all(Array.from({ length: parallel }, worker));
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
