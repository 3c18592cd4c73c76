// SPDX-License-Identifier: Apache-2.0
#include "tools/batch_runner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace findrect {

void RunBatch(size_t count, int jobs, const std::function<PictureResult(size_t)>& work,
              const std::function<void(const PictureResult&)>& report,
              const std::function<void(size_t done)>& progress) {
  if (count == 0) return;
  // One worker: the calling thread does the work itself, in order.
  auto alone = [&](size_t from) {
    for (size_t i = from; i < count; ++i) {
      report(work(i));
      progress(i + 1);
    }
  };
  if (jobs <= 1 || count == 1) {
    alone(0);
    return;
  }
  std::vector<std::optional<PictureResult>> results(count);
  std::mutex mutex;
  std::condition_variable finished;
  size_t done = 0;
  std::atomic<size_t> next{0};

  auto worker = [&] {
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      PictureResult result = work(i);
      std::lock_guard<std::mutex> lock(mutex);
      results[i] = std::move(result);
      ++done;
      finished.notify_one();
    }
  };
  const size_t threads = std::min<size_t>(count, static_cast<size_t>(std::max(1, jobs)));
  std::vector<std::thread> pool;
  // A system that refuses more threads (a process limit, no address space
  // for another stack) gets the batch on the threads it did give.
  try {
    pool.reserve(threads);
    for (size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (pool.empty()) {
    alone(0);
    return;
  }

  // Results are taken one at a time, so reporting allocates nothing of its
  // own while workers still run.
  size_t reported = 0;
  size_t shownDone = 0;
  while (reported < count) {
    std::optional<PictureResult> ready;
    size_t doneNow = 0;
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return done > shownDone || results[reported].has_value(); });
      doneNow = done;
      ready.swap(results[reported]);
    }
    if (ready.has_value()) {
      report(*ready);
      ++reported;
    }
    if (doneNow > shownDone) {
      shownDone = doneNow;
      progress(shownDone);
    }
  }
  for (std::thread& t : pool) t.join();
}

void ProgressBar::Show(size_t done) {
  done_ = done;
  if (!enabled_) return;
  constexpr size_t kWidth = 30;
  const size_t filled = total_ == 0 ? kWidth : done * kWidth / total_;
  std::string bar(filled, '#');
  bar.append(kWidth - filled, '.');
  std::fprintf(stderr, "\r\033[K[%s] %zu/%zu", bar.c_str(), done, total_);
  std::fflush(stderr);
  visible_ = true;
}

void ProgressBar::Hide() {
  if (!enabled_ || !visible_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  visible_ = false;
}

}  // namespace findrect
