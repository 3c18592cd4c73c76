// SPDX-License-Identifier: Apache-2.0
// Uses every declared entry the way the README shows; compiled with --strict
// by types.test.js, so a declaration that drifts from its use fails there.
import FindRect, { analyse, crop, crops, FindRectError, memoryInUse, type Analysis, type Crop } from 'findrect';
import smartcrop from 'findrect/smartcrop';
import { FindRectWorker } from 'findrect/worker';
import { readImage } from 'findrect/node';

export async function use(path: string): Promise<number> {
  const api = await FindRect.load();
  const image = await readImage(path);
  const one: Crop = await crop(image, { aspect: '16:9', boosts: [{ x: 1, y: 2, width: 3, height: 4, weight: 2 }] });
  const many: Crop[] = await crops(image, { aspects: ['1:1', [4, 5], { width: 3, height: 2 }], keep: [one] });
  const a: Analysis = await analyse(image, { aspects: ['1:1'] });
  const fused: Uint8Array = a.fusedMap;
  const labels: Int32Array = a.segments;
  const { topCrop } = await smartcrop.crop(image, { width: 100, height: 100, minScale: 1 });
  const worker = new FindRectWorker();
  const viaWorker: Crop = await worker.crop(image, { aspect: '1:1' });
  worker.terminate();
  try {
    await api.crops(image, { aspects: ['0:1'] });
  } catch (e) {
    if (e instanceof FindRectError && e.code === 'invalid-argument') return 0;
  }
  return one.width + many.length + fused.length + labels.length + topCrop.x + viaWorker.x + memoryInUse()
    + (await api.version()).length;
}
