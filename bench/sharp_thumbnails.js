// SPDX-License-Identifier: Apache-2.0
// sharp's thumbnails for bench/thumbnail_table.py: each input resized to exactly W x H by cover with
// position 'attention' (sharp's smart crop), written as JPEG quality 85, all at sharp's default
// concurrency. Usage: node sharp_thumbnails.js W H OUT_FOLDER INPUT...
'use strict';
const path = require('path');
const sharp = require('sharp');

async function main() {
  const [w, h, out, ...inputs] = process.argv.slice(2);
  await Promise.all(inputs.map((file) =>
    sharp(file)
      .resize(Number(w), Number(h), { fit: 'cover', position: sharp.strategy.attention })
      .jpeg({ quality: 85 })
      .toFile(path.join(out, path.basename(file, path.extname(file)) + '.jpg'))));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
