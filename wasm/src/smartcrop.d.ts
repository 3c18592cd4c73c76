// SPDX-License-Identifier: Apache-2.0
import type { ImageInput } from './findrect.js';

export interface SmartcropOptions {
  /** The crop's ratio is width:height. */
  width?: number;
  height?: number;
  boost?: { x: number; y: number; width: number; height: number; weight?: number }[];
  /** Accepted for compatibility and ignored. */
  minScale?: number;
  ruleOfThirds?: boolean;
  prescale?: boolean;
  debug?: boolean;
  [other: string]: unknown;
}

export interface SmartcropResult {
  topCrop: { x: number; y: number; width: number; height: number };
}

export function crop(image: ImageInput, options?: SmartcropOptions): Promise<SmartcropResult>;
declare const smartcrop: { crop: typeof crop };
export default smartcrop;
