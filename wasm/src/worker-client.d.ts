// SPDX-License-Identifier: Apache-2.0
import type { Analysis, AspectInput, Crop, Hints, ImageInput } from './findrect.js';

export class FindRectWorker {
  /** url: the worker script, by default the package's worker.js. */
  constructor(url?: string | URL);
  crop(image: ImageInput, options?: Hints & { aspect?: AspectInput }): Promise<Crop>;
  crops(image: ImageInput, options?: Hints & { aspects?: AspectInput[] }): Promise<Crop[]>;
  analyse(image: ImageInput, options?: Hints & { aspects?: AspectInput[] }): Promise<Analysis>;
  terminate(): void;
}
export default FindRectWorker;
