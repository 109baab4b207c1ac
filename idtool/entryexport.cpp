// The entry list's export as comma-separated lines, formatted on one core and
// written on another for a long list.
#include "idtool/entrylist.h"

#include "idtool/entryparts.h"
#include "idtool/handoff.h"
#include "idtool/regionhistory.h"
#include "idtool/regiontable.h"
#include "idtool/texts.h"
#include "lists/removedrows.h"
#include "rules/idcore.h"
#include "text/filltext.h"
#include "text/shortcopy.h"
#include "text/textlist.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace brisalo {
using namespace entryparts;
namespace {

// Hands the fields of a line and their separators to `put`: joined by ",",
// CR LF at the end.
template <class Fields, class Put>
void PutLine(const Fields& fields, Put&& put) {
  put(fields[0]);
  for (std::size_t i = 1; i < fields.size(); ++i) {
    put(",");
    put(fields[i]);
  }
  put(kLineEnd);
}

std::unique_ptr<char[]> NewChunk() {
  return std::unique_ptr<char[]>(new char[EntryList::kExportChunk]);
}

// Gathers lines into chunks of at most EntryList::kExportChunk bytes and hands
// them, and pieces too long for a chunk, to `Sink`: Chunk(chunk, bytes), which
// may take the chunk and give a new one, and Long(piece).
template <class Sink>
class ChunkedWriter {
 public:
  explicit ChunkedWriter(Sink& sink) : sink_(sink), chunk_(NewChunk()) {}
  ChunkedWriter(const ChunkedWriter&) = delete;
  ChunkedWriter& operator=(const ChunkedWriter&) = delete;

  // Room for `bytes` more in the chunk, after handing on a full one; null when
  // they would not fit in any chunk. Commit tells how many were written there.
  char* Room(std::size_t bytes) {
    if (bytes > EntryList::kExportChunk) return nullptr;
    if (bytes > EntryList::kExportChunk - used_) Flush();
    return chunk_.get() + used_;
  }
  void Commit(std::size_t bytes) { used_ += bytes; }

  // A piece of a line too long for a chunk.
  void Put(std::string_view piece) {
    if (piece.empty()) return;  // an unfilled cell: nothing to copy, and no pointer to copy from
    if (char* out = Room(piece.size())) {
      std::memcpy(out, piece.data(), piece.size());
      Commit(piece.size());
      return;
    }
    Flush();
    sink_.Long(piece);
  }

  void Flush() {
    if (used_ == 0) return;
    sink_.Chunk(chunk_, used_);
    used_ = 0;
  }

 private:
  Sink& sink_;
  std::unique_ptr<char[]> chunk_;
  std::size_t used_ = 0;
};

// Hands the chunks straight to the writer, reusing the one chunk.
struct DirectSink {
  void Chunk(const std::unique_ptr<char[]>& chunk, std::size_t bytes) {
    write(std::string_view(chunk.get(), bytes));
  }
  void Long(std::string_view piece) { write(piece); }
  const EntryList::PieceWriter& write;
};

// Passes the pieces of a formatting thread to the writing one, in their
// order, through a few chunks that go round; with each, how many rows were
// formatted when it was handed on.
class PipedSink {
 public:
  struct Item {
    std::unique_ptr<char[]> chunk;  // none for a long piece, which lives in the list
    std::string_view piece;
    std::size_t rows = 0;
    bool end = false;
    std::exception_ptr failed;  // at the end: what stopped the formatting
  };
  // One chunk being filled, one being written and one waiting between them:
  // the formatting thread's first and two more.
  using Pipe = Handoff<Item, std::unique_ptr<char[]>>;
  static constexpr int kMoreChunks = 2;

  explicit PipedSink(Pipe& pipe) : pipe_(pipe) {}

  // Formatting side.
  void Chunk(std::unique_ptr<char[]>& chunk, std::size_t bytes) {
    const std::string_view piece(chunk.get(), bytes);
    pipe_.Push({std::move(chunk), piece, rows, false, nullptr});
    chunk = pipe_.Free();
    if (!chunk) chunk = NewChunk();
  }
  void Long(std::string_view piece) { pipe_.Push({nullptr, piece, rows, false, nullptr}); }
  Item Last(std::exception_ptr failed) const {
    Item end;
    end.rows = rows;
    end.end = true;
    end.failed = std::move(failed);
    return end;
  }
  std::size_t rows = 0;  // formatted so far; the formatting thread's own

 private:
  Pipe& pipe_;
};

}  // namespace

inline std::string_view EntryList::RegionCell(const Row& row, const RegionCodeIndex& codes) {
  const Results results = row.results;
  const bool filled = results.run && (results.cells & Bit(kRegion)) &&
                      results.kind != static_cast<unsigned>(Verdict::Kind::kWrongShape);
  return filled ? RegionText(row, codes) : std::string_view();
}

EntryList::Fields EntryList::FieldsOf(const Row& row, const RegionCodeIndex& codes) {
  if (!row.results.run) throw ListIndexError(0);
  Fields fields;
  for (int column = kEntry; column < kColumnCount; ++column)
    fields[column] = CellOf(row, column, codes);
  return fields;
}

inline std::size_t EntryList::LineSize(const Row& row, std::string_view region) {
  const Results results = row.results;
  if (!results.run) throw ListIndexError(0);
  std::size_t size = row.entrySize + (kColumnCount - 1) + kLineEnd.size();
  if (results.kind == static_cast<unsigned>(Verdict::Kind::kWrongShape))
    return size + (kColumnCount - 1) * kNotAvailable.size();
  static_assert(idtool_text::kMale.size() == idtool_text::kFemale.size());
  size += region.size();
  if (results.cells & Bit(kBirthDate)) size += 8;
  if (results.cells & Bit(kSex)) size += idtool_text::kMale.size();
  if (results.cells & Bit(kNumber18)) size += kNumberSize;
  if (results.cells & Bit(kValidity))
    size +=
        results.kind == static_cast<unsigned>(Verdict::Kind::kValid) ? kTrue.size() : kFalse.size();
  return size;
}

std::uint64_t EntryList::ExportSize(Progress* progress) const {
  const RegionCodeIndex& codes = RegionCodes();
  const std::size_t size = rows_.size();
  const std::size_t parts = std::min<std::size_t>(WorkThreads(), size / kParallelRunRows);
  if (parts < 2) {
    Ticker ticker(progress, size, true);
    std::uint64_t total = 0;
    for (const Row& row : rows_) {
      total += LineSize(row, RegionCell(row, codes));
      ticker.Step();
    }
    return total;
  }
  // A long list: every core adds up slices taken from the front, as a run
  // takes them; this thread ticks with what all have done, and a stop or a
  // failure ends the others at their next slice.
  const std::size_t slice = static_cast<std::size_t>(std::min<std::uint64_t>(
      progress != nullptr ? progress->Stride() : size, Progress::kDefaultStride));
  std::atomic<std::size_t> next{0}, done{0};
  std::atomic<bool> ended{false};
  std::vector<std::uint64_t> totals(parts);
  std::vector<std::exception_ptr> failed(parts);
  std::size_t ticked = 0;
  OnEveryCore(parts, [&](std::size_t part) {
    try {
      while (!ended.load(std::memory_order_relaxed)) {
        const std::size_t at = next.fetch_add(slice, std::memory_order_relaxed);
        if (at >= size) break;
        const std::size_t end = std::min(size, at + slice);
        // Added up apart: the parts' totals share a cache line.
        std::uint64_t sum = 0;
        for (std::size_t i = at; i < end; ++i)
          sum += LineSize(rows_[i], RegionCell(rows_[i], codes));
        totals[part] += sum;
        const std::size_t now = done.fetch_add(end - at, std::memory_order_relaxed) + (end - at);
        if (part != 0 || progress == nullptr) continue;
        ticked = now;
        if (!progress->Tick(now, static_cast<double>(now) / static_cast<double>(size)))
          throw WorkStopped{};
      }
    } catch (...) {
      ended = true;
      failed[part] = std::current_exception();
    }
  });
  for (const std::exception_ptr& failure : failed)
    if (failure) std::rethrow_exception(failure);
  // The other parts may have ended after the last tick of this one.
  if (progress != nullptr && ticked < size && !progress->Tick(size, 1.0)) throw WorkStopped{};
  std::uint64_t total = 0;
  for (const std::uint64_t part : totals) total += part;
  return total;
}

namespace {

// A run row's export line, of LineSize bytes, straight from its parts: the
// commonest line by far, and formatting it cell by cell costs more than writing it.
template <class Row>
void PutRunLine(const Row& row, const char* number, std::string_view region, std::string_view sex,
                char* out) {
  constexpr std::string_view kNotApplicableCells = ",N/A,N/A,N/A,N/A,N/A\r\n";
  const auto results = row.results;
  out = CopyShort(out, {row.entry, row.entrySize});
  if (results.kind == static_cast<unsigned>(Verdict::Kind::kWrongShape)) {
    std::memcpy(out, kNotApplicableCells.data(), kNotApplicableCells.size());
    return;
  }
  *out++ = ',';
  out = CopyShort(out, region);
  *out++ = ',';
  if (results.cells & Bit(EntryList::kBirthDate)) out = CopyShort(out, {number + 6, 8});
  *out++ = ',';
  out = CopyShort(out, sex);
  *out++ = ',';
  if (results.cells & Bit(EntryList::kNumber18)) out = CopyShort(out, {number, 18});
  *out++ = ',';
  if (results.cells & Bit(EntryList::kValidity))
    out = CopyShort(out,
                    results.kind == static_cast<unsigned>(Verdict::Kind::kValid) ? kTrue : kFalse);
  std::memcpy(out, kLineEnd.data(), kLineEnd.size());
}

}  // namespace

void EntryList::Export(const PieceWriter& write, Progress* progress) const {
  Ticker ticker(progress, rows_.size(), true);
  const auto format = [this, &codes = RegionCodes()](auto& sink, auto&& afterRow) {
    ChunkedWriter chunks(sink);
    for (const Row& row : rows_) {
      const std::string_view region = RegionCell(row, codes);
      const std::size_t size = LineSize(row, region);
      if (char* out = chunks.Room(size)) {
        PutRunLine(row, NumberOf(row), region, CellOf(row, kSex, codes), out);
        chunks.Commit(size);
      } else {
        PutLine(FieldsOf(row, codes), [&chunks](std::string_view piece) { chunks.Put(piece); });
      }
      afterRow();
    }
    chunks.Flush();
  };
  const std::size_t threads = WorkThreads();
  if (threads < 2 || (rows_.size() < kParallelRunRows && threadsSet == 0)) {
    DirectSink sink{write};
    format(sink, [&ticker] { ticker.Step(); });
    return;
  }
  // A long list: formatted on another core while this thread writes and ticks.
  PipedSink::Pipe pipe(PipedSink::kMoreChunks);
  PipedSink sink(pipe);
  MakeBeside(
      pipe, [&](PipedSink::Pipe&) { format(sink, [&sink] { ++sink.rows; }); },
      [&sink](std::exception_ptr failed) { return sink.Last(std::move(failed)); },
      [&](PipedSink::Pipe& items) {
        for (std::size_t ticked = 0;;) {
          PipedSink::Item item = items.Next();
          if (item.end && item.failed) std::rethrow_exception(item.failed);
          if (!item.end) write(item.piece);
          if (item.chunk) items.GiveBack(std::move(item.chunk));
          for (; ticked < item.rows; ++ticked) ticker.Step();
          if (item.end) return;
        }
      });
}

std::string EntryList::ExportText() const {
  std::string text;
  text.reserve(ExportSize());
  Export([&text](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace brisalo
