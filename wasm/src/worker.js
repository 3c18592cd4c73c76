// SPDX-License-Identifier: Apache-2.0
// The analysis in a Web Worker (a module worker): messages {id, op, image,
// options} with op "crops" or "analyse"; replies {id, result} or {id, error}.
// The image may be anything findrect.js takes, a Blob included (decoded here,
// off the page's thread). Maps come back as transferred buffers.
import { crops, analyse } from './findrect.js';

self.onmessage = async (event) => {
  const { id, op, image, options } = event.data;
  try {
    if (op === 'analyse') {
      const result = await analyse(image, options);
      const transfer = [result.fusedMap, ...result.planes, result.segments].map((a) => a.buffer);
      self.postMessage({ id, result }, transfer);
    } else if (op === 'crops') {
      self.postMessage({ id, result: await crops(image, options) });
    } else {
      throw new TypeError(`unknown operation ${op}`);
    }
  } catch (e) {
    self.postMessage({ id, error: { name: e.name, code: e.code, message: e.message } });
  }
};
