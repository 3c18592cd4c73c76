// SPDX-License-Identifier: Apache-2.0
// smartcrop.js's call shape over libFindRect, so its users switch by changing
// one import:
//   import smartcrop from 'findrect/smartcrop';
//   const { topCrop } = await smartcrop.crop(image, { width: 100, height: 100 });
// Honoured: width and height (as the ratio width:height, reduced by the
// library), boost ({x, y, width, height, weight}, weight defaulting to 1).
// Ignored: minScale, ruleOfThirds, prescale, debug and the scoring weights;
// the crop is the largest of that ratio the library's search picks, in pixels
// of the image (smartcrop's own size options do not change it).
import { crops } from './findrect.js';

export async function crop(image, options = {}) {
  const width = options.width ?? 1;
  const height = options.height ?? 1;
  const boosts = (options.boost ?? []).map((b) => ({
    x: b.x, y: b.y, width: b.width, height: b.height, weight: b.weight ?? 1,
  }));
  const [best] = await crops(image, { aspects: [`${width}:${height}`], boosts });
  const topCrop = { x: best.x, y: best.y, width: best.width, height: best.height };
  return { topCrop };
}

export default { crop };
