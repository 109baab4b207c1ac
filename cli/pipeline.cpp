/*
 * Processes batches on several threads and hands them back in the order they were submitted. One
 * queue serves both ends: workers take the first untaken slot, while Next waits for the front slot
 * to be done, however many later ones already are. The mutex guards the queue and the slots'
 * flags; the processing itself runs outside it.
 */
#include "cli/pipeline.h"

#include <algorithm>

namespace brisalo::cli {

BatchPool::BatchPool(const Layout& layout, unsigned threads) : layout_(layout) {
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { Work(); });
}

BatchPool::~BatchPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void BatchPool::Submit(std::unique_ptr<Batch> batch) {
  auto slot = std::make_shared<Slot>();
  slot->batch = std::move(batch);
  {
    const std::lock_guard lock(mutex_);
    order_.push_back(std::move(slot));
  }
  work_.notify_one();
}

std::size_t BatchPool::InFlight() const {
  const std::lock_guard lock(mutex_);
  return order_.size();
}

bool BatchPool::NextReady() const {
  const std::lock_guard lock(mutex_);
  return !order_.empty() && order_.front()->done;
}

std::unique_ptr<Batch> BatchPool::Next() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return !order_.empty() && order_.front()->done; });
  const std::shared_ptr<Slot> slot = std::move(order_.front());
  order_.pop_front();
  // The slot is already off the queue, so after a failed batch the next call goes on with the
  // following one.
  if (slot->error) std::rethrow_exception(slot->error);
  return std::move(slot->batch);
}

void BatchPool::Work() {
  for (;;) {
    std::shared_ptr<Slot> slot;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] {
        if (stopping_) return true;
        const auto next = std::find_if(order_.begin(), order_.end(),
                                       [](const auto& each) { return !each->taken; });
        if (next == order_.end()) return false;
        slot = *next;
        slot->taken = true;
        return true;
      });
      // No slot means the pool is stopping; batches not yet taken stay unprocessed.
      if (!slot) return;
    }
    try {
      ProcessBatch(layout_, *slot->batch);
    } catch (...) {
      // Kept for Next to rethrow, since an exception leaving a thread would end the program.
      slot->error = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      slot->done = true;
    }
    done_.notify_all();
  }
}

}  // namespace brisalo::cli
