// SPDX-License-Identifier: Apache-2.0
import type { RgbaImage } from './findrect.js';

/** Reads a PNG or JPEG file (a path, a file: URL, or its bytes) into RGBA, JPEGs turned upright. */
export function readImage(source: string | URL | Uint8Array): Promise<RgbaImage & { data: Uint8Array; orientation: number }>;
/** The RGBA pixels, upright, and the EXIF orientation they were turned by (1 for a PNG). */
export function decodeImage(bytes: Uint8Array): RgbaImage & { data: Uint8Array; orientation: number };
export function exifOrientation(jpegBytes: Uint8Array): number;
export function orient(image: RgbaImage, orientation: number): RgbaImage & { data: Uint8Array };
