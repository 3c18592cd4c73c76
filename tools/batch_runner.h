// SPDX-License-Identifier: Apache-2.0
// Running many independent pictures on worker threads, reporting in order.
#ifndef FINDRECT_TOOLS_BATCH_RUNNER_H
#define FINDRECT_TOOLS_BATCH_RUNNER_H

#include <cstddef>
#include <functional>

#include "tools/crop_picture.h"

namespace findrect {

// Processes requests 0..count-1 with `work` on `jobs` threads (at most one per
// request; a single one is the calling thread itself). When the system makes
// fewer threads than asked, the batch runs on those it made, or on the
// calling thread alone; it never ends the process. `work` and `report` must
// not throw. `report` receives every result in request order, on the calling
// thread, as soon as it and all before it are done; `progress` is called on
// the calling thread with the number of requests done whenever it grows.
// Each request is independent, so the results do not depend on `jobs`.
void RunBatch(size_t count, int jobs, const std::function<PictureResult(size_t)>& work,
              const std::function<void(const PictureResult&)>& report,
              const std::function<void(size_t done)>& progress);

// A one-line progress bar on a terminal's stderr, redrawn in place.
class ProgressBar {
 public:
  ProgressBar(size_t total, bool enabled) : total_(total), enabled_(enabled) {}
  void Show(size_t done);
  // Erases the bar so that a line can be printed; the next Show redraws it.
  void Hide();
  // Draws the bar again after Hide, at the last count shown.
  void Redraw() { Show(done_); }

 private:
  size_t total_;
  bool enabled_;
  bool visible_ = false;
  size_t done_ = 0;
};

}  // namespace findrect

#endif  // FINDRECT_TOOLS_BATCH_RUNNER_H
