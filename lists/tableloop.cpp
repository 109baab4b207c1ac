// The table loop of both tools' imports: the reader runs a few batches of rows
// ahead on a thread of its own while the calling thread keeps the rows, so
// that reading and keeping take two cores rather than one after the other.

#include "lists/listsession.h"
#include "platform/cpus.h"
#include "platform/largealloc.h"
#include "text/shortcopy.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace brisalo {
namespace {

// What one thread writes row after row keeps to cache lines of its own:
// sharing a line with what the other thread writes would pass it between
// the cores at every row.
constexpr std::size_t kCacheLine = 64;

// A batch ends at this many rows or bytes: few hand-overs, bounded memory.
constexpr std::size_t kBatchRows = 4096;
constexpr std::size_t kBatchBytes = std::size_t{256} << 10;

// Rows read ahead as one run of bytes that the thread keeping them reads in
// order, while the reader's own row stays on its core. A row is its cell
// count (shifted left, the low bit telling whether its number lost digits),
// its cells' sizes, then their bytes; each number 4 native bytes.
struct alignas(kCacheLine) Batch {
  std::unique_ptr<char[]> bytes;  // not zeroed: only what the rows wrote is read
  std::size_t used = 0, room = 0;
  std::size_t rows = 0;
  bool last = false;
  std::exception_ptr error;  // what ended the reading, after the rows before it

  void Clear() {
    // A batch that took a row of large cells does not keep their room.
    if (room > 4 * kBatchBytes) {
      bytes.reset();
      room = 0;
    }
    used = 0;
    rows = 0;
    last = false;
    error = nullptr;
  }
  // Room for `size` more bytes.
  char* Take(std::size_t size) {
    if (room - used < size) {
      const std::size_t grown = std::max({2 * room, used + size, kBatchBytes + (64 << 10)});
      std::unique_ptr<char[]> more(new char[grown]);
      if (used > 0) std::memcpy(more.get(), bytes.get(), used);
      bytes = std::move(more);
      room = grown;
    }
    char* at = bytes.get() + used;
    used += size;
    return at;
  }
};

char* Put32(char* out, std::size_t value) {
  const auto four = static_cast<std::uint32_t>(value);
  std::memcpy(out, &four, 4);
  return out + 4;
}

std::size_t Get32(const char* in) {
  std::uint32_t four;
  std::memcpy(&four, in, 4);
  return four;
}

// The rows of the sheet as the loop reads them, numbered from 1, with the
// rows that hold long numbers noted.
class alignas(kCacheLine) SheetRows {
 public:
  SheetRows(TableReader& reader, std::size_t column, TableRead& read)
      : reader_(reader), column_(column), read_(read) {}

  // The next row, or false after the last; `lostDigits` tells whether the
  // number's own cell was a number of 16 digits or more.
  bool Next(TableRow& row, bool& lostDigits) {
    if (!reader_.NextRow(row)) return false;
    ++rowNumber_;
    const std::vector<std::size_t>& longColumns = reader_.LongNumberColumns();
    lostDigits = false;
    if (longColumns.empty()) return true;
    if (read_.longNumberRows.size() < kLongNumberRowsNamed)
      read_.longNumberRows.push_back(rowNumber_);
    lostDigits = std::find(longColumns.begin(), longColumns.end(), column_) != longColumns.end();
    return true;
  }

  // The reader's row made afresh, its cells' memory then taken by the
  // thread that reads on.
  void ForgetRow() { row_ = TableRow(); }

  // Fills `batch` with the next rows that have a cell; what the reader
  // throws ends the batch, kept in it.
  void Fill(Batch& batch) {
    batch.Clear();
    try {
      while (batch.rows < kBatchRows && batch.used < kBatchBytes) {
        bool lost = false;
        if (!Next(row_, lost)) {
          batch.last = true;
          return;
        }
        const std::size_t count = row_.size();
        std::size_t size = 0;
        for (const std::string& cell : row_) size += cell.size();
        if (size == 0) continue;  // a row without a filled cell
        char* sizes = Put32(batch.Take(4 * (1 + count) + size), count << 1 | (lost ? 1 : 0));
        char* out = sizes + 4 * count;
        for (const std::string& cell : row_) {
          sizes = Put32(sizes, cell.size());
          out = CopyShort(out, cell);
        }
        ++batch.rows;
      }
    } catch (...) {
      batch.error = std::current_exception();
      batch.last = true;
    }
  }

 private:
  TableReader& reader_;
  std::size_t column_;
  TableRead& read_;
  std::uint64_t rowNumber_ = 0;
  TableRow row_;
};

// Batches filled ahead by a thread of their own, or in turn where the
// process has one CPU or no thread can be had.
class ReadAhead {
 public:
  explicit ReadAhead(SheetRows& rows) : rows_(rows) { rows_.Fill(batches_[0]); }
  ~ReadAhead() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  Batch& First() {
    // Only a table longer than a batch is worth a thread.
    if (!batches_[0].last && UsableCpus() > 1) {
      for (std::size_t i = 1; i < batches_.size(); ++i) free_.push_back(&batches_[i]);
      try {
        thread_ = std::thread([this] { Produce(); });
      } catch (const std::system_error&) {
      }
    }
    return batches_[0];
  }

  // The batch after `done`, which is handed back to be filled again.
  Batch& Next(Batch& done) {
    if (!thread_.joinable()) {
      rows_.Fill(done);
      return done;
    }
    Batch* next = nullptr;
    {
      std::unique_lock lock(mutex_);
      free_.push_back(&done);
      changed_.notify_all();
      changed_.wait(lock, [&] { return !full_.empty(); });
      next = full_.front();
      full_.pop_front();
    }
    return *next;
  }

 private:
  void Produce() {
    rows_.ForgetRow();
    for (;;) {
      Batch* batch = nullptr;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || !free_.empty(); });
        if (stop_) return;
        batch = free_.front();
        free_.pop_front();
      }
      rows_.Fill(*batch);
      {
        const std::lock_guard lock(mutex_);
        full_.push_back(batch);
      }
      changed_.notify_all();
      if (batch->last) return;
    }
  }

  SheetRows& rows_;
  // Enough read ahead that the reading thread seldom waits for the other to wake.
  std::array<Batch, 6> batches_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch*> free_, full_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

TableRead ReadTableRows(TableReader& reader, const TableColumns& columns, Progress* progress,
                        const std::function<void(TableRow& header)>& start,
                        const std::function<void(const TableRowCells& row, bool lostDigits)>& add) {
  reader.SelectSheet(columns.sheet);
  const std::size_t longBefore = reader.LongNumberCells();
  TableRead read;
  SheetRows sheet(reader, columns.column, read);
  TableRow names;
  {
    TableRow row;
    bool lost = false;
    // The rows above the header (a title, a note) are neither numbers nor names.
    for (std::size_t at = 1; at <= columns.headerRow && sheet.Next(row, lost); ++at)
      if (at == columns.headerRow) names = std::move(row);
  }
  start(names);
  Ticker ticker(progress, 0, true);
  // Rows of large cells could take more than the machine has: the import
  // stops first.
  KeptMemory kept;
  {
    // Ends the reading thread before the reader is looked at again, also
    // when a row is refused.
    ReadAhead ahead(sheet);
    TableRowCells cells;
    for (Batch* batch = &ahead.First();; batch = &ahead.Next(*batch)) {
      const char* at = batch->bytes.get();
      for (std::size_t row = 0; row < batch->rows; ++row) {
        const std::size_t head = Get32(at);
        cells.resize(head >> 1);
        const char* size = at + 4;
        at = size + 4 * cells.size();
        for (std::string_view& cell : cells) {
          cell = std::string_view(at, Get32(size));
          size += 4;
          at += cell.size();
        }
        kept.Add(sizeof(TableRow) + cells.size() * sizeof(std::string) +
                 static_cast<std::size_t>(at - size));
        add(cells, (head & 1) != 0);
        ticker.Step();
      }
      if (batch->error) std::rethrow_exception(batch->error);
      if (batch->last) break;
    }
  }
  read.longNumbers = reader.LongNumberCells() - longBefore;
  return read;
}

}  // namespace brisalo
