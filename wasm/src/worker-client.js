// SPDX-License-Identifier: Apache-2.0
// The same API as findrect.js, answered by a Web Worker so that a long
// analysis never blocks the page.
//   const worker = new FindRectWorker();
//   const [square] = await worker.crops(file, { aspects: ['1:1'] });
import { FindRectError } from './findrect.js';

export class FindRectWorker {
  constructor(url = new URL('./worker.js', import.meta.url)) {
    this.worker = new Worker(url, { type: 'module' });
    this.pending = new Map();
    this.nextId = 1;
    this.worker.onmessage = ({ data }) => {
      const call = this.pending.get(data.id);
      if (!call) return;
      this.pending.delete(data.id);
      if (data.error) {
        const e = data.error.name === 'FindRectError'
          ? new FindRectError(data.error.code, data.error.message)
          : Object.assign(new Error(data.error.message), { name: data.error.name });
        call.reject(e);
      } else {
        call.resolve(data.result);
      }
    };
    this.worker.onerror = (event) => {
      const e = new Error(event.message || 'the worker failed');
      for (const call of this.pending.values()) call.reject(e);
      this.pending.clear();
    };
  }

  call(op, image, options) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.worker.postMessage({ id, op, image, options });
    });
  }

  crops(image, options = {}) { return this.call('crops', image, options); }

  async crop(image, options = {}) {
    const [best] = await this.crops(image, { ...options, aspects: [options.aspect ?? '1:1'] });
    return best;
  }

  analyse(image, options = {}) { return this.call('analyse', image, options); }

  terminate() {
    this.worker.terminate();
    for (const call of this.pending.values()) call.reject(new Error('the worker was terminated'));
    this.pending.clear();
  }
}

export default FindRectWorker;
