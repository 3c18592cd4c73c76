// SPDX-License-Identifier: Apache-2.0
// libFindRect for JavaScript: the core compiled to WebAssembly behind a small
// promise API. Runs in browsers, Web Workers and Node 18+.
//
// Every rule (what a ratio string may be, which boosts are allowed, the words
// of an error) belongs to the C++ library; this layer only moves pixels and
// numbers in and out of the module's memory and turns a refusal into an Error
// carrying the library's message.
import createFindRectModule from './findrect-core.js';
import * as is from './is.js';

const wasmUrl = new URL('./findrect-core.wasm', import.meta.url);
const isNode = typeof process === 'object' && typeof process.versions?.node === 'string';

// Memory a module may keep between calls. WebAssembly memory only grows, so
// after a call that needed more (a large photo) the instance is dropped and
// the next call starts a fresh one from the compiled code, which is cheap.
const KEEP_MEMORY_BYTES = 128 * 1024 * 1024;

const STATUS_NAMES = ['ok', 'invalid-argument', 'out-of-memory', 'read-failed', 'internal'];

/** A refusal of the library: `code` names the status, `message` is the library's text. */
export class FindRectError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'FindRectError';
    this.code = code;
  }
}

let compiled = null;   // Promise<WebAssembly.Module>
let instance = null;   // Promise<EmscriptenModule>
let live = null;       // the resolved instance, for memoryInUse

async function compile() {
  if (isNode) {
    const { readFile } = await import('node:fs/promises');
    return WebAssembly.compile(await readFile(wasmUrl));
  }
  if (typeof WebAssembly.compileStreaming === 'function') {
    try {
      return await WebAssembly.compileStreaming(fetch(wasmUrl));
    } catch {
      // A server that does not send application/wasm: compile from the bytes.
    }
  }
  const r = await fetch(wasmUrl);
  if (!r.ok) throw new Error(`cannot load ${wasmUrl}: HTTP ${r.status}`);
  return WebAssembly.compile(await r.arrayBuffer());
}

function module() {
  if (!compiled) compiled = compile().catch((e) => { compiled = null; throw e; });
  if (!instance) {
    instance = compiled.then((wasmModule) => createFindRectModule({
      // The module is compiled once by this layer; each instance reuses it.
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasmModule, imports).then((i) => receive(i, wasmModule));
        return {};
      },
      print: () => {},
      printErr: () => {},
    }));
    instance.catch(() => { instance = null; });
  }
  return instance;
}

// Runs fn with the module; drops the instance when it grew past what is
// kept, or when it aborted (a trap leaves it unusable).
async function withModule(fn) {
  const m = await module();
  live = m;
  try {
    return fn(m);
  } catch (e) {
    instance = null;
    if (e instanceof WebAssembly.RuntimeError) {
      // The module aborts where native code would throw (out of memory, mostly).
      throw new FindRectError('internal', `the WebAssembly module stopped: ${e.message}`);
    }
    throw e;
  } finally {
    if (m.HEAPU8.length > KEEP_MEMORY_BYTES) instance = null;
    if (!instance) live = null;
  }
}

/** Bytes of WebAssembly memory this layer holds between calls (0 before the first call). */
export function memoryInUse() {
  return live ? live.HEAPU8.length : 0;
}

function checkInt32(value, what) {
  if (!is.int32(value)) throw new TypeError(`${what} must be a 32-bit integer, got ${value}`);
  return value;
}

// The RGBA pixels of an input, and the EXIF orientation applied to reach
// them. Pixels passed in (ImageData, {data, width, height}) are taken as
// they are: the crops are in their coordinates (orientation 1). A file is
// decoded here and turned upright: in Node a path or a file's bytes through
// the package's reader (findrect/node), in a browser anything
// createImageBitmap takes (Blob, File, HTMLImageElement, canvas, ...), which
// applies the orientation itself without saying which (null).
async function toRgba(image) {
  if (is.rgbaImage(image)) return { rgba: image, orientation: 1 };
  if (isNode && (is.path(image) || is.fileBytes(image))) {
    const { readImage } = await import('./node.js');
    let decoded;
    try {
      decoded = await readImage(image);
    } catch (e) {
      if (e?.code === 'ENOENT' || e?.code === 'EISDIR' || e?.code === 'EACCES') throw e;
      const name = is.path(image) ? `${image}: ` : '';
      throw new FindRectError('read-failed', `${name}${e.message}`);
    }
    return { rgba: decoded, orientation: decoded.orientation };
  }
  if (typeof createImageBitmap !== 'function') {
    throw new TypeError('image must be an ImageData, a {data, width, height} RGBA object, or in Node a path or '
      + `the bytes of a PNG or JPEG file; got ${is.typeName(image)}`);
  }
  const source = is.fileBytes(image) ? new Blob([image]) : image;
  const bitmap = await createImageBitmap(source, { imageOrientation: 'from-image' });
  try {
    const { width, height } = bitmap;
    const canvas = typeof OffscreenCanvas === 'function'
      ? new OffscreenCanvas(width, height)
      : Object.assign(document.createElement('canvas'), { width, height });
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    return { rgba: context.getImageData(0, 0, width, height), orientation: null };
  } finally {
    bitmap.close?.();
  }
}

function rectValues(list, what, withWeight) {
  if (list === undefined || list === null) return [];
  if (!Array.isArray(list)) throw new TypeError(`${what} must be an array`);
  const values = [];
  list.forEach((r, i) => {
    if (!is.object(r)) throw new TypeError(`${what}[${i}] must be an object`);
    for (const key of ['x', 'y', 'width', 'height']) values.push(checkInt32(r[key], `${what}[${i}].${key}`));
    if (withWeight) {
      const weight = r.weight === undefined ? 1 : r.weight;
      if (typeof weight !== 'number') throw new TypeError(`${what}[${i}].weight must be a number`);
      values.push(weight);
    }
  });
  return values;
}

// A ratio given as {width, height} or [w, h] is written out for the library's
// parser, which alone decides what is valid.
function aspectText(aspect) {
  if (typeof aspect === 'string') return aspect;
  if (Array.isArray(aspect) && aspect.length === 2) return `${aspect[0]}:${aspect[1]}`;
  if (is.object(aspect)) return `${aspect.width}:${aspect.height}`;
  throw new TypeError(`an aspect ratio is a string such as "16:9", got ${aspect}`);
}

function statusError(m, result) {
  const code = m._fr_status_code(result);
  if (code === 0) return null;
  return new FindRectError(STATUS_NAMES[code] ?? 'internal', m.UTF8ToString(m._fr_status_message(result)));
}

function writeBytes(m, bytes) {
  const ptr = m._malloc(Math.max(1, bytes.length));
  if (ptr === 0) throw new FindRectError('out-of-memory', `cannot hold ${bytes.length} bytes`);
  m.HEAPU8.set(bytes, ptr);
  return ptr;
}

function writeDoubles(m, values) {
  const ptr = m._malloc(Math.max(8, values.length * 8));
  if (ptr === 0) throw new FindRectError('out-of-memory', 'cannot hold the hints');
  m.HEAPF64.set(values, ptr / 8);
  return ptr;
}

function writeString(m, text) {
  const size = m.lengthBytesUTF8(text) + 1;
  const ptr = m._malloc(size);
  if (ptr === 0) throw new FindRectError('out-of-memory', 'cannot hold the text');
  m.stringToUTF8(text, ptr, size);
  return ptr;
}

// One analysis inside the module, released by the caller through m._fr_release.
function runAnalysis(m, rgba, options) {
  const width = checkInt32(rgba.width, 'image.width');
  const height = checkInt32(rgba.height, 'image.height');
  const bytes = rgba.data;
  // Only bytes are RGBA samples: the raw bytes of a Float32Array or a
  // Uint16Array would be read as pixels that are not the caller's.
  if (!is.pixelBytes(bytes)) {
    throw new TypeError(`image.data must be a Uint8ClampedArray or Uint8Array of RGBA bytes, got ${is.typeName(bytes)}`);
  }
  const needed = width > 0 && height > 0 ? width * height * 4 : 0;
  if (bytes.length < needed) {
    throw new FindRectError('invalid-argument',
      `image.data holds ${bytes.length} bytes; a ${width} x ${height} RGBA picture needs ${needed}`);
  }
  const boosts = rectValues(options.boosts, 'boosts', true);
  const keep = rectValues(options.keep, 'keep', false);
  const model = options.model ?? 'photo';
  if (typeof model !== 'string') throw new TypeError(`model must be "seed" or "photo", got ${is.typeName(model)}`);
  const pixels = writeBytes(m, needed === 0 ? new Uint8Array(0) : bytes.subarray(0, needed));
  const boostPtr = writeDoubles(m, boosts);
  const keepPtr = writeDoubles(m, keep);
  const modelPtr = writeString(m, model);
  try {
    const result = m._fr_analyse(pixels, width, height, boostPtr, boosts.length / 5, keepPtr, keep.length / 4,
      modelPtr, m.lengthBytesUTF8(model));
    if (result === 0) throw new FindRectError('out-of-memory', 'cannot start an analysis');
    const error = statusError(m, result);
    if (error) {
      m._fr_release(result);
      throw error;
    }
    return result;
  } finally {
    m._free(pixels);
    m._free(boostPtr);
    m._free(keepPtr);
    m._free(modelPtr);
  }
}

function readCrops(m, result, aspects) {
  const texts = aspects.map((a) => writeString(m, aspectText(a)));
  const table = m._malloc(Math.max(8, 8 * texts.length));
  try {
    if (table === 0) throw new FindRectError('out-of-memory', 'cannot hold the ratios');
    texts.forEach((ptr, i) => {
      m.HEAP32[table / 4 + i] = ptr;
      m.HEAP32[table / 4 + texts.length + i] = m.lengthBytesUTF8(aspectText(aspects[i]));
    });
    m._fr_find_crops(result, table, table + 4 * texts.length, texts.length);
  } finally {
    texts.forEach((ptr) => m._free(ptr));
    m._free(table);
  }
  const error = statusError(m, result);
  if (error) throw error;
  const count = m._fr_crop_count(result);
  const crops = [];
  for (let i = 0; i < count; ++i) {
    const v = m.HEAP32.subarray(m._fr_crop(result, i) / 4, m._fr_crop(result, i) / 4 + 7);
    crops.push({
      aspect: m.UTF8ToString(m._fr_crop_aspect(result, i)),
      x: v[2], y: v[3], width: v[4], height: v[5],
      kept: v[6] !== 0,
    });
  }
  return crops;
}

function copyOut(view, ptr, length) {
  return view.slice(ptr / view.BYTES_PER_ELEMENT, ptr / view.BYTES_PER_ELEMENT + length);
}

/**
 * The best crop for each ratio of options.aspects (default ["1:1"]), all from
 * one analysis of the picture.
 */
export async function crops(image, options = {}) {
  const { rgba } = await toRgba(image);
  const aspects = options.aspects ?? ['1:1'];
  if (!Array.isArray(aspects)) throw new TypeError('aspects must be an array of ratios such as "16:9"');
  return withModule((m) => {
    const result = runAnalysis(m, rgba, options);
    try {
      return readCrops(m, result, aspects);
    } finally {
      m._fr_release(result);
    }
  });
}

/** The best crop for one ratio, options.aspect (default "1:1"). */
export async function crop(image, options = {}) {
  const [best] = await crops(image, { ...options, aspects: [options.aspect ?? '1:1'] });
  return best;
}

/**
 * The analysis behind the crops: the picture's size and the EXIF orientation
 * applied to it (1 for pixels passed in; null when the browser decoded it), the working geometry, the fused saliency map,
 * the three saliency planes and the segment labels (each a typed array in
 * working pixels, row-major), the focus point, the boosts that were ignored,
 * and, with options.aspects, the crops too.
 */
export async function analyse(image, options = {}) {
  const { rgba, orientation } = await toRgba(image);
  return withModule((m) => {
    const result = runAnalysis(m, rgba, options);
    try {
      const g = m.HEAP32.slice(m._fr_geometry(result) / 4, m._fr_geometry(result) / 4 + 10);
      const [width, height, shift, step, workingWidth, workingHeight, regionCount, focusX, focusY, ignored] = g;
      const n = workingWidth * workingHeight;
      const planeBytes = m._fr_planes_size(result);
      const ignoredValues = copyOut(m.HEAPF64, m._fr_ignored_boosts(result), ignored * 5);
      const ignoredBoosts = [];
      for (let i = 0; i < ignored; ++i) {
        const [x, y, w, h, weight] = ignoredValues.subarray(5 * i, 5 * i + 5);
        ignoredBoosts.push({ x, y, width: w, height: h, weight });
      }
      const analysis = {
        width, height,
        orientation,
        geometry: { shift, step, workingWidth, workingHeight },
        regionCount,
        model: m.UTF8ToString(m._fr_model(result)),
        focus: { x: focusX, y: focusY },
        fusedMap: copyOut(m.HEAPU8, m._fr_fused(result), m._fr_fused_size(result)),
        planes: [0, 1, 2].map((p) => (planeBytes === 3 * n
          ? copyOut(m.HEAPU8, m._fr_planes(result) + p * n, n) : new Uint8Array(0))),
        segments: copyOut(m.HEAP32, m._fr_labels(result), m._fr_labels_size(result)),
        ignoredBoosts,
      };
      if (options.aspects) analysis.crops = readCrops(m, result, options.aspects);
      return analysis;
    } finally {
      m._fr_release(result);
    }
  });
}

/** The library's version string. */
export async function version() {
  return withModule((m) => m.UTF8ToString(m._fr_version()));
}

/** Loads and compiles the module (once); resolves to the API. */
export async function load() {
  await module();
  return api;
}

const api = { load, crop, crops, analyse, version, memoryInUse, FindRectError };
export default api;
