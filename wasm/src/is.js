// SPDX-License-Identifier: Apache-2.0
// What kind of host value an argument is: the one place the JavaScript layer
// tells types apart, so that every entry refuses the same things in the
// same words. Rules about the values themselves are the library's.

/** A non-null object (arrays included). */
export function object(value) {
  return typeof value === 'object' && value !== null;
}

/** A whole number with a 32-bit signed form. */
export function int32(value) {
  return Number.isInteger(value) && value >= -0x80000000 && value <= 0x7fffffff;
}

/** Bytes of pixels: a Uint8Array (a Node Buffer is one) or a Uint8ClampedArray (ImageData's). */
export function pixelBytes(value) {
  return value instanceof Uint8Array || value instanceof Uint8ClampedArray;
}

/** An encoded file held in memory: a Uint8Array (a Node Buffer is one) or an ArrayBuffer. */
export function fileBytes(value) {
  return value instanceof Uint8Array || value instanceof ArrayBuffer;
}

/** A file name or a file: URL (Node). */
export function path(value) {
  return typeof value === 'string' || (typeof URL === 'function' && value instanceof URL);
}

/** An object with the shape of ImageData: data, width and height. */
export function rgbaImage(value) {
  return object(value) && 'data' in value && 'width' in value && 'height' in value;
}

/** How to name a value in an error: its constructor's name, or its type. */
export function typeName(value) {
  if (value === null) return 'null';
  if (object(value)) return value.constructor?.name ?? 'Object';
  return typeof value;
}
