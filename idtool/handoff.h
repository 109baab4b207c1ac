// Work made on one thread and used on another, in its order, through a few
// buffers that go back and forth between the two.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace brisalo {

// Items go from the making thread to the using one in the order they were
// pushed; the buffers they carry come back to be filled again, so that a few
// serve the whole work and the memory stays bounded.
template <class Item, class Buffer>
class Handoff {
 public:
  // Thrown in the making thread once the using one has stopped.
  struct Stopped {};

  // The making side makes up to `buffers` buffers of its own before it waits
  // for one to come back.
  explicit Handoff(int buffers) : unmade_(buffers) {}

  // Making side.
  void Push(Item item) {
    {
      const std::lock_guard lock(mutex_);
      if (stopped_) throw Stopped{};
      items_.push_back(std::move(item));
    }
    changed_.notify_all();
  }
  // A buffer given back, once there is one; an empty one (null) while the
  // making side may still make its own.
  Buffer Free() {
    std::unique_lock lock(mutex_);
    if (unmade_ > 0) {
      --unmade_;
      return Buffer();
    }
    changed_.wait(lock, [this] { return stopped_ || !free_.empty(); });
    if (stopped_) throw Stopped{};
    Buffer buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
  }

  // Using side.
  Item Next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !items_.empty(); });
    Item item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  void GiveBack(Buffer buffer) {
    {
      const std::lock_guard lock(mutex_);
      free_.push_back(std::move(buffer));
    }
    changed_.notify_all();
  }
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  std::vector<Buffer> free_;
  int unmade_;
  bool stopped_ = false;
};

// Runs `make(handoff)` on a thread of its own while `use(handoff)` takes what
// it pushes on this one. After `make` the thread pushes `last(failure)`, the
// item that ends the work, with what `make` threw (null when it ended well).
// Whatever ends `use`, its return or an exception, stops the making before
// the thread is joined.
template <class Item, class Buffer, class Make, class Last, class Use>
void MakeBeside(Handoff<Item, Buffer>& handoff, Make&& make, Last&& last, Use&& use) {
  using Stopped = typename Handoff<Item, Buffer>::Stopped;
  const std::jthread maker([&handoff, &make, &last] {
    try {
      make(handoff);
      handoff.Push(last(nullptr));
    } catch (const Stopped&) {
    } catch (...) {
      try {
        handoff.Push(last(std::current_exception()));
      } catch (const Stopped&) {
      }
    }
  });
  struct StopAtEnd {
    Handoff<Item, Buffer>& handoff;
    ~StopAtEnd() { handoff.Stop(); }
  } stopAtEnd{handoff};
  use(handoff);
}

}  // namespace brisalo
