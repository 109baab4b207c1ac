// A byte source read ahead on a thread of its own, so that inflating a part
// and parsing it take two cores.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "formats/tables/tableparts.h"

namespace brisalo::tables {
namespace {

// Pieces in flight: enough to keep both sides busy, little memory.
constexpr std::size_t kAheadPiece = std::size_t{64} << 10;
constexpr std::size_t kAheadPieces = 4;

// Work fills pieces and queues them in full_, Read takes them one by one into current_, and used
// strings return through spare_ to be filled again. Both sides wait on changed_, so changes are
// announced with notify_all. While the worker runs, source_ is read by it alone, and at_ belongs
// to the reading side.
class ReadAheadSource : public ByteSource {
 public:
  explicit ReadAheadSource(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {
    try {
      worker_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      // No thread to be had: the reads are done here, as they come.
    }
  }

  // The worker looks at stop_ between pieces, so the join waits out a read of the source already
  // under way; source_ must live until then.
  ~ReadAheadSource() override {
    if (worker_.joinable()) {
      {
        const std::lock_guard lock(mutex_);
        stop_ = true;
      }
      changed_.notify_all();
      worker_.join();
    }
  }

  std::size_t Read(char* buffer, std::size_t size) override {
    if (!worker_.joinable()) return source_->Read(buffer, size);
    if (at_ == current_.size()) {
      // Work checks whether current_ is empty, so replacing it needs the lock. Copying its bytes
      // out below does not, as Work leaves them alone.
      std::unique_lock lock(mutex_);
      if (!current_.empty()) spare_.push_back(std::move(current_));
      current_.clear();
      at_ = 0;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !full_.empty() || ended_; });
      // Queued bytes come out before the end is told. After them a failure is rethrown, by later
      // calls too, and a plain end gives 0 each time.
      if (full_.empty()) {
        if (failure_) std::rethrow_exception(failure_);
        return 0;
      }
      current_ = std::move(full_.front());
      full_.pop_front();
      changed_.notify_all();
    }
    const std::size_t n = std::min(size, current_.size() - at_);
    std::copy_n(current_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }

 private:
  void Work() {
    for (;;) {
      std::string piece;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] {
          // The piece being read counts as well: with one in current_ and three in full_, the
          // worker waits, so filled pieces stay within 256 KB.
          return stop_ || full_.size() + (current_.empty() ? 0 : 1) < kAheadPieces;
        });
        if (stop_) return;
        if (!spare_.empty()) {
          piece = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      // A spare string is still at full size, so this costs nothing for it; a new one is allocated
      // and zeroed.
      piece.resize(kAheadPiece);
      std::size_t got = 0;
      std::exception_ptr failure;
      try {
        while (got < piece.size()) {
          const std::size_t more = source_->Read(piece.data() + got, piece.size() - got);
          if (more == 0) break;
          got += more;
        }
      } catch (...) {
        failure = std::current_exception();
      }
      piece.resize(got);
      const std::lock_guard lock(mutex_);
      if (got > 0) full_.push_back(std::move(piece));
      // A short piece means the source ended or threw. After exactly 128 KB, the third piece gets
      // 0 bytes: it is not queued but still sets ended_.
      if (got < kAheadPiece || failure) {
        failure_ = failure;
        ended_ = true;
      }
      changed_.notify_all();
      if (ended_) return;
    }
  }

  std::unique_ptr<ByteSource> source_;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> full_;
  std::vector<std::string> spare_;
  std::exception_ptr failure_;
  bool ended_ = false, stop_ = false;
  // The piece being read here, outside the lock.
  std::string current_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> ReadAhead(std::unique_ptr<ByteSource> source) {
  return std::make_unique<ReadAheadSource>(std::move(source));
}

}  // namespace brisalo::tables
