// SPDX-License-Identifier: Apache-2.0
/// <reference lib="dom" />
// The image types are the browser's (ImageData, ImageBitmapSource), so the DOM
// library is referenced for Node projects too.
/** RGBA pixels, 4 bytes a pixel, rows packed: an ImageData or the same shape. */
export interface RgbaImage {
  data: Uint8ClampedArray | Uint8Array;
  width: number;
  height: number;
}

/**
 * Pixels (taken as they are: crops are in their coordinates), or a file the package decodes and turns upright
 * by its EXIF orientation: in Node a path, a file: URL or the bytes of a PNG or JPEG file (a Buffer); in the
 * browser anything createImageBitmap takes (Blob, File, HTMLImageElement, ImageBitmap, canvas...) or a file's bytes.
 */
export type ImageInput = RgbaImage | ImageData | ImageBitmapSource | string | URL | Uint8Array | ArrayBuffer;

/** "16:9", "16x9", [16, 9] or {width: 16, height: 9}; the library's parser decides what is valid. */
export type AspectInput = string | [number, number] | { width: number; height: number };

export interface Rect { x: number; y: number; width: number; height: number; }

/** Leans the crops toward a rectangle of the picture (pixels); weight defaults to 1. */
export interface Boost extends Rect { weight?: number; }

export interface Hints {
  boosts?: Boost[];
  /** Rectangles every crop must contain whenever a crop of its shape can (Crop.kept tells). */
  keep?: Rect[];
  /**
   * The model of the analysis: "photo" (the default; tuned on photographs: a subject near an edge or isolated by
   * depth of field keeps its weight) or "seed" (the library's first model, GetLocationIC's). Another name is
   * refused (invalid-argument).
   */
  model?: 'seed' | 'photo';
}

export interface Crop extends Rect {
  /** The ratio as the library writes it, e.g. "16:9". */
  aspect: string;
  /** false when a keep rectangle could not be held inside the crop. */
  kept: boolean;
}

export interface Analysis {
  width: number;
  height: number;
  /** The EXIF orientation a decoded file was turned upright by; 1 for pixels passed in; null when the browser decoded it. */
  orientation: number | null;
  /** The maps are workingWidth x workingHeight: the picture reduced by step = 2^shift. */
  geometry: { shift: number; step: number; workingWidth: number; workingHeight: number };
  regionCount: number;
  /** The model the analysis ran. */
  model: 'seed' | 'photo';
  focus: { x: number; y: number };
  /** The saliency map the crop search runs on, 0..255, row-major. */
  fusedMap: Uint8Array;
  /** The three saliency planes (window sides 5, 13, 21), 0..255. */
  planes: [Uint8Array, Uint8Array, Uint8Array];
  /** The segmenter's region label of each working pixel (1..regionCount). */
  segments: Int32Array;
  /** Boosts wholly outside the picture, which had no effect. */
  ignoredBoosts: Boost[];
  /** Present when options.aspects was given. */
  crops?: Crop[];
}

/** A refusal of the library; message is the library's own text. */
export class FindRectError extends Error {
  code: 'invalid-argument' | 'out-of-memory' | 'read-failed' | 'internal';
}

export function load(): Promise<FindRectApi>;
export function crop(image: ImageInput, options?: Hints & { aspect?: AspectInput }): Promise<Crop>;
export function crops(image: ImageInput, options?: Hints & { aspects?: AspectInput[] }): Promise<Crop[]>;
export function analyse(image: ImageInput, options?: Hints & { aspects?: AspectInput[] }): Promise<Analysis>;
export function version(): Promise<string>;
/** Bytes of WebAssembly memory held between calls (0 before the first call). */
export function memoryInUse(): number;

export interface FindRectApi {
  load: typeof load;
  crop: typeof crop;
  crops: typeof crops;
  analyse: typeof analyse;
  version: typeof version;
  memoryInUse: typeof memoryInUse;
  FindRectError: typeof FindRectError;
}
declare const api: FindRectApi;
export default api;
