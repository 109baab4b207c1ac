// Long work over many rows tells a watcher how far it has come, now and then,
// and learns whether to stop. The work knows nothing of windows; a window
// implements Progress to show a bar and to turn a key into a stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace brisalo {

class Progress {
 public:
  // How many rows the work handles between two calls of Tick.
  static constexpr std::uint64_t kDefaultStride = std::uint64_t{1} << 16;

  explicit Progress(std::uint64_t stride = kDefaultStride) : stride_(stride == 0 ? 1 : stride) {}
  virtual ~Progress() = default;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  std::uint64_t Stride() const { return stride_; }
  // `rows` handled so far; `fraction` of the whole work done, from 0 to 1.
  // False asks work that can stop cleanly to stop; other work goes on.
  virtual bool Tick(std::uint64_t rows, double fraction) = 0;

  // What the work does from now on: handling rows, or packing what they made
  // into the file (a workbook's zip), which ticks with the rows all done.
  enum class Stage { kRows, kPacking };
  virtual void SetStage(Stage) {}

 private:
  std::uint64_t stride_;
};

// Thrown by work that stopped because Tick asked it to, after undoing what it
// had done. Not a std::exception: no handler takes it for an error.
struct WorkStopped {};

// Counts the rows of long work and ticks its watcher every stride rows; with
// no watcher it never ticks. The fraction reported runs from `from` to
// `from + span` over `total` rows, for work that is one stage of a longer one.
// With `stoppable`, a tick answered false throws WorkStopped.
class Ticker {
 public:
  Ticker(Progress* progress, std::uint64_t total, bool stoppable, double from = 0.0,
         double span = 1.0)
      : progress_(progress),
        total_(total),
        next_(progress != nullptr ? progress->Stride() : ~std::uint64_t{0}),
        stoppable_(stoppable),
        from_(from),
        span_(span) {}

  // One more row.
  void Step() {
    if (++done_ == next_) Tick();
  }

 private:
  void Tick() {
    next_ += progress_->Stride();
    const double part = total_ > 0 ? static_cast<double>(done_) / static_cast<double>(total_) : 1.0;
    if (!progress_->Tick(done_, from_ + span_ * (part < 1.0 ? part : 1.0)) && stoppable_)
      throw WorkStopped{};
  }

  Progress* progress_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::uint64_t next_;
  bool stoppable_;
  double from_, span_;
};

// One stage of long work on the whole work's bar: the stage's fraction f is
// shown as from + scale * f.
class ProgressStage final : public Progress {
 public:
  ProgressStage(Progress& whole, double from, double scale)
      : Progress(whole.Stride()), whole_(whole), from_(from), scale_(scale) {}
  bool Tick(std::uint64_t rows, double fraction) override {
    return whole_.Tick(rows, from_ + scale_ * fraction);
  }

 private:
  Progress& whole_;
  double from_, scale_;
};

// For work below this layer that reports the fraction it has done: ticks the
// watcher with it, and throws WorkStopped when a tick is answered false. No
// watcher, no ticks.
inline std::function<void(double)> TicksOf(Progress* progress) {
  if (progress == nullptr) return {};
  return [progress](double fraction) {
    if (!progress->Tick(0, fraction)) throw WorkStopped{};
  };
}

// Runs work that may stop on request; true when it ran to its end.
template <class Work>
bool RanToEnd(Work&& work) {
  try {
    work();
    return true;
  } catch (const WorkStopped&) {
    return false;
  }
}

}  // namespace brisalo
