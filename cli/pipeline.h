// Batches processed on every core and handed back in the order they came.
#pragma once

#include "cli/rowpath.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brisalo::cli {

class BatchPool {
 public:
  // `threads` workers (at least one) run ProcessBatch with `layout`, which outlives the pool.
  BatchPool(const Layout& layout, unsigned threads);
  ~BatchPool();
  BatchPool(const BatchPool&) = delete;
  BatchPool& operator=(const BatchPool&) = delete;

  void Submit(std::unique_ptr<Batch> batch);
  // Batches submitted and not yet taken back.
  std::size_t InFlight() const;
  // Whether the oldest batch is done, so Next would not wait.
  bool NextReady() const;
  // The oldest batch once processed; waits for it. Rethrows what its processing threw.
  std::unique_ptr<Batch> Next();

 private:
  struct Slot {
    std::unique_ptr<Batch> batch;
    bool taken = false;
    bool done = false;
    std::exception_ptr error;
  };
  void Work();

  const Layout& layout_;
  mutable std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<std::shared_ptr<Slot>> order_;  // submitted, oldest first
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace brisalo::cli
