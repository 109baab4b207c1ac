#include "idtool/entrylist.h"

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
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace brisalo {
namespace {

constexpr std::string_view kNotAvailable = "N/A";
constexpr std::string_view kTrue = "true";
constexpr std::string_view kFalse = "false";

// The bit of a result column among a row's filled cells.
constexpr std::uint8_t Bit(int column) {
  return static_cast<std::uint8_t>(1u << (column - EntryList::kRegion));
}

std::uint8_t FilledCells(const RunOptions& options) {
  std::uint8_t cells = 0;
  if (options.region) cells |= Bit(EntryList::kRegion);
  if (options.birthDate) cells |= Bit(EntryList::kBirthDate);
  if (options.sex) cells |= Bit(EntryList::kSex);
  if (options.number18) cells |= Bit(EntryList::kNumber18);
  if (options.validity) cells |= Bit(EntryList::kValidity);
  return cells;
}

void CheckEntrySize(std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("Entry too long");
}

// Checks every line of a text before a row is added.
void CheckLines(std::string_view text) {
  // Only a text longer than the longest entry allowed can hold a line too long.
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    ForEachTextLine(text, [](std::string_view line) { CheckEntrySize(line.size()); });
}

// How many threads a run, an import and an export may use; 0 for the cores.
unsigned threadsSet = 0;

// The fewest rows a thread of a run takes: a shorter list runs on one core,
// as starting a thread would cost more than it saves.
constexpr std::size_t kParallelRunRows = std::size_t{1} << 17;
// The same for the bytes of an imported text a thread splits.
constexpr std::size_t kParallelImportBytes = std::size_t{2} << 20;

// A text cut after a LF into at most `count` parts of about the same size,
// so that the lines of each part are lines of the text.
std::vector<std::string_view> LineParts(std::string_view text, std::size_t count) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 1; i < count; ++i) {
    const std::size_t lf = text.find('\n', std::max(start, text.size() / count * i));
    if (lf == std::string_view::npos || lf + 1 >= text.size()) break;
    parts.push_back(text.substr(start, lf + 1 - start));
    start = lf + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Calls job(i) for every part i: part 0 on this thread, the others on threads
// of their own, or on this one where none can be had. Returns, or passes on
// what part 0 threw, once every part has ended.
template <class Job>
void OnEveryCore(std::size_t parts, Job&& job) {
  std::size_t started = 1;
  {
    std::vector<std::jthread> workers;
    try {
      workers.reserve(parts - 1);
      for (; started < parts; ++started) workers.emplace_back([&job, started] { job(started); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    job(0);
  }
  for (; started < parts; ++started) job(started);
}

std::size_t VarintSize(std::size_t value) {
  std::size_t size = 1;
  for (; value >= 0x80; value >>= 7) ++size;
  return size;
}

// Seven bits a byte, low first; the high bit says more follow.
char* PutVarint(char* out, std::size_t value) {
  for (; value >= 0x80; value >>= 7) *out++ = static_cast<char>((value & 0x7F) | 0x80);
  *out++ = static_cast<char>(value);
  return out;
}

const char* GetVarint(const char* in, std::size_t& value) {
  value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*in++);
    value |= std::size_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) return in;
  }
}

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
  // Thrown in the formatting thread once the writing one has stopped.
  struct Stopped {};

  // Formatting side.
  void Chunk(std::unique_ptr<char[]>& chunk, std::size_t bytes) {
    const std::string_view piece(chunk.get(), bytes);
    Push({std::move(chunk), piece, rows, false, nullptr});
    std::unique_lock lock(mutex_);
    if (made_ < kChunks) {
      ++made_;
      lock.unlock();
      chunk = NewChunk();
      return;
    }
    changed_.wait(lock, [this] { return stopped_ || !free_.empty(); });
    if (stopped_) throw Stopped{};
    chunk = std::move(free_.back());
    free_.pop_back();
  }
  void Long(std::string_view piece) { Push({nullptr, piece, rows, false, nullptr}); }
  void Finish(std::exception_ptr failed) {
    Item end;
    end.rows = rows;
    end.end = true;
    end.failed = std::move(failed);
    Push(std::move(end));
  }
  std::size_t rows = 0;  // formatted so far; the formatting thread's own

  // Writing side.
  Item Next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !items_.empty(); });
    Item item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  void GiveBack(std::unique_ptr<char[]> chunk) {
    {
      const std::lock_guard lock(mutex_);
      free_.push_back(std::move(chunk));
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
  // One being filled, one being written and one waiting between them.
  static constexpr int kChunks = 3;

  void Push(Item item) {
    {
      const std::lock_guard lock(mutex_);
      if (stopped_) throw Stopped{};
      items_.push_back(std::move(item));
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  std::vector<std::unique_ptr<char[]>> free_;
  int made_ = 1;  // the formatting thread's first chunk
  bool stopped_ = false;
};

}  // namespace

ListIndexError::ListIndexError(std::size_t index)
    : std::out_of_range(FillText(idtool_text::kListIndexOutOfBounds, {std::to_string(index)})) {}

bool EntryList::HasResults(std::size_t row) const { return rows_[row].results.run; }

std::string_view EntryList::Cell(std::size_t index, int column) const {
  return CellOf(rows_[index], column, RegionCodes());
}

std::string_view EntryList::CellOf(const Row& row, int column, const RegionCodeIndex& codes) {
  if (column == kEntry) return {row.entry, row.entrySize};
  const Results results = row.results;
  if (!results.run) return {};
  if (results.kind == static_cast<unsigned>(Verdict::Kind::kWrongShape)) return kNotAvailable;
  if (!(results.cells & Bit(column))) return {};
  switch (column) {
    case kRegion:
      return RegionText(row, codes);
    case kBirthDate:
      return {NumberOf(row) + 6, 8};
    case kSex:
      return (NumberOf(row)[16] - '0') % 2 ? idtool_text::kMale : idtool_text::kFemale;
    case kNumber18:
      return {NumberOf(row), kNumberSize};
    case kValidity:
      return results.kind == static_cast<unsigned>(Verdict::Kind::kValid) ? kTrue : kFalse;
  }
  return {};
}

std::string_view EntryList::RunNumber(std::size_t index) const {
  const Row& row = rows_[index];
  const Results results = row.results;
  if (!results.run || results.kind == static_cast<unsigned>(Verdict::Kind::kWrongShape)) return {};
  return {NumberOf(row), kNumberSize};
}

std::optional<Verdict> EntryList::VerdictOf(std::size_t index) const {
  const Row& row = rows_[index];
  const Results results = row.results;
  if (!results.run) return std::nullopt;
  Verdict verdict;
  verdict.kind = static_cast<Verdict::Kind>(results.kind);
  if (verdict.WrongShape()) {
    verdict.position = static_cast<std::uint8_t>(results.detail);
  } else {
    verdict.date = static_cast<DateRule>(results.date);
    verdict.expected = CheckChars[results.detail];
    verdict.found = NumberOf(row)[17];
  }
  return verdict;
}

std::string_view EntryList::CompletedRegionText(const Row& row) {
  return RegionCellText(row.region, std::string_view(NumberOf(row), kNumberSize));
}

EntryList::Row EntryList::MakeRow(const char* entry, std::size_t size) {
  static_assert(sizeof(Row) <= 16, "ten million rows must stay within their memory");
  Row row{};
  row.entry = entry;
  row.entrySize = static_cast<std::uint32_t>(size);
  return row;
}

const char* EntryList::Keep(std::string_view text) { return blocks_.emplace_back(text).data(); }

void EntryList::Add(std::string_view entry) {
  CheckEntrySize(entry.size());
  rows_.push_back(MakeRow(Keep(entry), entry.size()));
}

void EntryList::Append(const std::vector<std::string>& entries) {
  if (entries.empty()) return;
  std::size_t total = 0;
  for (const auto& entry : entries) {
    CheckEntrySize(entry.size());
    total += entry.size();
  }
  // Exact reservation: a million imported rows must not leave half as many spare.
  rows_.reserve(rows_.size() + entries.size());
  std::string& block = blocks_.emplace_back(total, '\0');
  char* out = block.data();
  for (const auto& entry : entries) {
    std::memcpy(out, entry.data(), entry.size());
    rows_.push_back(MakeRow(out, entry.size()));
    out += entry.size();
  }
}

std::size_t EntryList::AppendText(std::string bytes) {
  std::string_view text = TextBeforeNul(bytes);
  CheckLines(text);
  if (text.empty()) return 0;
  if (text.size() < bytes.size()) {
    // Bytes after a NUL are never read; do not hold on to a large tail of them.
    bytes.resize(text.size());
    if (bytes.capacity() / 2 > bytes.size()) bytes.shrink_to_fit();
  }
  // Moved in first: a short text lives inside the string object, which moves.
  const std::string& block = blocks_.emplace_back(std::move(bytes));
  return AddLines(block, nullptr);
}

std::size_t EntryList::AppendText(LargeBytes bytes, Progress* progress) {
  CheckLines(bytes.view());
  if (bytes.size() == 0) return 0;
  if (bytes.capacity() / 2 > bytes.size()) bytes.Reallocate(bytes.size());
  files_.reserve(files_.size() + 1);
  const std::size_t lines = AddLines(bytes.view(), progress);
  files_.push_back(std::move(bytes));  // the bytes stay where the rows point
  return lines;
}

std::size_t EntryList::AddLines(std::string_view text, Progress* progress) {
  // A long text in parts, one a core: each counts its lines, then fills its
  // rows, faulting in its share of their fresh memory.
  const std::size_t threads = threadsSet != 0 ? threadsSet : std::thread::hardware_concurrency();
  const std::size_t most = threadsSet != 0 ? threads : text.size() / kParallelImportBytes;
  const std::vector<std::string_view> parts =
      LineParts(text, std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(most, 1)));
  std::vector<std::size_t> firsts(parts.size() + 1, 0);  // each part's first line
  OnEveryCore(parts.size(), [&](std::size_t i) { firsts[i + 1] = CountTextLines(parts[i]); });
  for (std::size_t i = 0; i < parts.size(); ++i) firsts[i + 1] += firsts[i];
  const std::size_t lines = firsts.back();
  const std::size_t before = rows_.size();
  rows_.reserve(before + lines);
  rows_.resize(before + lines);  // rows left unwritten, for the parts to fill
  Row* const rows = rows_.data() + before;
  std::vector<std::atomic<std::size_t>> filled(parts.size());
  const std::uint64_t stride = progress != nullptr ? progress->Stride() : ~std::uint64_t{0};
  std::size_t ticked = 0;
  try {
    OnEveryCore(parts.size(), [&](std::size_t i) {
      Row* at = rows + firsts[i];
      Row* const end = rows + firsts[i + 1];
      std::uint64_t next = stride;
      ForEachTextLine(parts[i], [&](std::string_view line) {
        if (at == end) return;  // never: the count is of the same lines
        *at++ = MakeRow(line.data(), line.size());
        const auto done = static_cast<std::size_t>(at - (rows + firsts[i]));
        if (done != next) return;
        next += stride;
        filled[i].store(done, std::memory_order_relaxed);
        // Part 0 ticks with what all have done.
        if (i != 0 || progress == nullptr) return;
        std::size_t all = 0;
        for (const auto& each : filled) all += each.load(std::memory_order_relaxed);
        if (!progress->Tick(all, 0.5 + 0.5 * static_cast<double>(all) / static_cast<double>(lines)))
          throw WorkStopped{};
        ticked = all;
      });
    });
    // The other parts may have ended after the last tick of part 0.
    if (progress != nullptr && ticked < lines && !progress->Tick(lines, 1.0)) throw WorkStopped{};
  } catch (...) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(before), rows_.end());
    throw;
  }
  return lines;
}

bool EntryList::SetEntry(std::size_t index, std::string_view entry) {
  CheckEntrySize(entry.size());
  Row& row = rows_.at(index);
  if (std::string_view(row.entry, row.entrySize) == entry) return false;
  if (row.kept) {
    // The new text follows the pointer to the row's kept cells, as the old one did.
    std::string text(row.entry - Prefix(row), Prefix(row));
    text += entry;
    row.entry = Keep(text) + Prefix(row);
    keptBytes_ += Prefix(row);
  } else {
    row.entry = Keep(entry);
  }
  row.entrySize = static_cast<std::uint32_t>(entry.size());
  row.results = Results{};
  return true;
}

void EntryList::Clear() {
  rows_ = {};
  blocks_ = {};
  files_ = std::vector<LargeBytes>();
  upgraded_ = std::vector<LargeBytes>();
  kept_ = std::vector<LargeBytes>();
  tables_ = {};
  keptBytes_ = 0;
}

bool EntryList::Fits(const std::vector<LargeBytes>& blocks, std::size_t bytes) {
  return !blocks.empty() && blocks.back().capacity() - blocks.back().size() >= bytes;
}

void EntryList::MakeRoom(std::vector<LargeBytes>& blocks, std::size_t bytes) {
  if (Fits(blocks, bytes)) return;
  // Small for a short list, up to blocks of huge pages for a long one.
  const std::size_t last = blocks.empty() ? 0 : blocks.back().capacity();
  blocks.emplace_back(
      std::max(bytes, std::clamp(last * 2, std::size_t{64} << 10, std::size_t{64} << 20)));
}

char* EntryList::Room(std::vector<LargeBytes>& blocks, std::size_t bytes) {
  MakeRoom(blocks, bytes);
  LargeBytes& block = blocks.back();
  char* room = block.data() + block.size();
  block.resize(block.size() + bytes);
  return room;
}

const char* EntryList::KeptRecord(const Row& row) {
  const char* record;
  std::memcpy(&record, row.entry - sizeof record, sizeof record);
  return record;
}

std::size_t EntryList::AddTable(TableSource source) {
  source.width = std::max({source.width, source.header.size(), source.column + 1});
  tables_.push_back(std::move(source));
  return tables_.size() - 1;
}

void EntryList::AddTableRow(std::size_t table, const std::vector<std::string>& cells) {
  TableSource& source = tables_.at(table);
  const std::size_t column = source.column;
  source.width = std::max(source.width, cells.size());
  const std::string_view entry = column < cells.size() ? cells[column] : std::string_view();
  CheckEntrySize(entry.size());
  const std::size_t others = cells.size() - (column < cells.size() ? 1 : 0);
  std::size_t lengths = VarintSize(table) + VarintSize(others);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i == column) continue;
    lengths += VarintSize(cells[i].size());
    bytes += cells[i].size();
  }
  const std::size_t record = lengths + bytes;
  char* const start = Room(kept_, record + sizeof(const char*) + entry.size());
  // The table and the lengths first, then the cells' bytes, filled in one pass.
  char* length = PutVarint(PutVarint(start, table), others);
  char* out = start + lengths;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i == column) continue;
    length = PutVarint(length, cells[i].size());
    out = CopyShort(out, cells[i]);
  }
  const char* pointer = start;
  std::memcpy(out, &pointer, sizeof pointer);
  out += sizeof pointer;
  CopyShort(out, entry);
  Row& row = rows_.emplace_back(MakeRow(out, entry.size()));
  row.kept = 1;
  keptBytes_ += record + sizeof pointer;
}

const EntryList::TableSource* EntryList::SourceOf(std::size_t index) const {
  const Row& row = rows_[index];
  if (!row.kept) return nullptr;
  std::size_t table = 0;
  GetVarint(KeptRecord(row), table);
  return &tables_[table];
}

std::vector<std::string_view> EntryList::KeptCells(std::size_t index) const {
  const Row& row = rows_[index];
  if (!row.kept) return {};
  std::size_t table = 0, count = 0;
  const char* in = GetVarint(KeptRecord(row), table);
  in = GetVarint(in, count);
  std::vector<std::size_t> sizes(count);
  for (std::size_t& size : sizes) in = GetVarint(in, size);
  std::vector<std::string_view> cells;
  cells.reserve(count);
  for (const std::size_t size : sizes) {
    cells.emplace_back(in, size);
    in += size;
  }
  return cells;
}

std::vector<std::string_view> EntryList::SourceCells(std::size_t index) const {
  const TableSource* source = SourceOf(index);
  if (!source) return {};
  std::vector<std::string_view> cells = KeptCells(index);
  // A row shorter than the entries' column had no cell there.
  if (cells.size() < source->column) cells.resize(source->column);
  cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(source->column), Cell(index, kEntry));
  return cells;
}

std::size_t EntryList::KeptBytes() const { return keptBytes_; }

EntryList::RemovedRows EntryList::Remove(const std::vector<std::size_t>& rows) {
  RemovedRows removed;
  removed.rows_ = TakeOutRows(rows_, rows);
  return removed;
}

void EntryList::PutBack(RemovedRows removed) { PutBackRows(rows_, removed.rows_); }

void EntryList::Truncate(std::size_t size) {
  if (size < rows_.size())
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(size), rows_.end());
}

void EntryList::SetThreadsForTesting(unsigned threads) { threadsSet = threads; }

std::size_t EntryList::RunRows(Row* row, Row* end, const RunOptions& options,
                               std::vector<LargeBytes>& upgraded,
                               const std::function<void()>& beforeBlock) {
  const std::uint8_t cells = FilledCells(options);
  // Copies, so that they stay in registers while the rows and copies are written.
  const bool region = options.region;
  const bool regionHistory = options.region && options.regionHistory;
  const RegionCodeIndex regions = RegionCodes();
  static_assert(kRegionIdLimit <= std::size_t{1} << 15, "a row keeps its region in 15 bits");
  constexpr std::uint32_t kNumberLengths = (1u << 15) | (1u << kNumberSize);
  // Where the next copy of a 15-digit entry goes in the last block of
  // `upgraded`, and the block's end; what was copied goes into the block's
  // size before it is left.
  char* room = nullptr;
  char* roomEnd = nullptr;
  if (!upgraded.empty()) {
    LargeBytes& block = upgraded.back();
    room = block.data() + block.size();
    roomEnd = block.data() + block.capacity();
  }
  const auto commit = [&] {
    if (room == nullptr) return;
    LargeBytes& block = upgraded.back();
    block.resize(static_cast<std::size_t>(room - block.data()));
  };
  std::size_t kept = 0;
  try {
    for (; row != end; ++row) {
      const std::uint32_t size = row->entrySize;
      const char* const entry = row->entry;
      // Only 15 and 18 characters can be a number: one test, as the lengths
      // come in no order a branch could learn.
      if (((kNumberLengths >> std::min<std::uint32_t>(size, 31)) & 1) == 0) {
        Results results{};
        results.run = 1;
        results.kind = static_cast<unsigned>(Verdict::Kind::kWrongShape);
        row->results = results;
        continue;
      }
      // The 18-character number as its first eight characters, the next
      // eight, the 17th and the 18th, read straight from the entry: a 15-digit
      // one gets "19" after its six-digit region code, and the check character
      // its digits call for. 15 and 18 characters come in no order a branch
      // could learn, so both are read the same way, picked by arithmetic.
      const std::uint64_t upgrades = size == 15;
      const std::uint64_t head = detail::LoadWord(entry);
      const std::uint64_t first8 =
          (head & ~(upgrades * 0xFFFF000000000000u)) |
          (upgrades * ((std::uint64_t{'1'} << 48) | (std::uint64_t{'9'} << 56)));
      const std::uint64_t next8 = detail::LoadWord(entry + 8 - 2 * upgrades);
      const char seventeenth = entry[16 - 2 * upgrades];
      const char last = entry[size - 1];
      unsigned remainder;
      if (!detail::RemainderOfWords(first8, next8, seventeenth, remainder)) [[unlikely]] {
        Results results{};
        results.run = 1;
        results.kind = static_cast<unsigned>(Verdict::Kind::kWrongShape);
        results.detail = detail::FirstNonDigit(entry, size == kNumberSize ? 17 : 15);
        row->results = results;
        continue;
      }
      const char expected = CheckChars[remainder];
      // An upgraded number's check character is right by construction.
      const char found = upgrades ? expected : last;
      const std::uint64_t pairs = detail::DigitPairsOf(first8);
      const std::uint64_t nextPairs = detail::DigitPairsOf(next8);
      const auto year = static_cast<unsigned>((pairs >> 48) * 100 + (nextPairs & 0xFF));
      const auto month = static_cast<unsigned>((nextPairs >> 16) & 0xFF);
      const auto day = static_cast<unsigned>((nextPairs >> 32) & 0xFF);
      const DateRule date = detail::DateAccepted(year, month, day)
                                ? DateRule::kAccepted
                                : detail::DateRuleOf(year, month, day);
      const bool valid = date == DateRule::kAccepted && Verdict::CheckMatches(expected, found);
      Results results{};
      results.run = 1;
      results.kind = static_cast<unsigned>(valid ? Verdict::Kind::kValid : Verdict::Kind::kInvalid);
      results.date = static_cast<unsigned>(date);
      results.detail = remainder;
      results.cells = cells;
      if (region) {
        row->region = regions.IdOfPairs(static_cast<std::uint32_t>(pairs & 0xFF),
                                        static_cast<std::uint32_t>((pairs >> 16) & 0xFF),
                                        static_cast<std::uint32_t>((pairs >> 32) & 0xFF));
        if (regionHistory) {
          char number[kNumberSize];
          std::memcpy(number, &first8, 8);
          std::memcpy(number + 8, &next8, 8);
          number[16] = seventeenth;
          number[17] = found;
          if (const auto completed =
                  CompletedRegionId(std::string_view(number, sizeof number), size))
            row->region = *completed;
        }
      } else {
        row->region = 0;
      }
      // A 15-digit entry gets its number beside a copy of it, once: a row run
      // before already points at that copy.
      const Results old = row->results;
      row->results = results;
      if (size == kNumberSize ||
          (old.run && old.kind != static_cast<unsigned>(Verdict::Kind::kWrongShape)))
        continue;
      // With the pointer to the row's kept cells before it, if it has them.
      const std::size_t prefix = Prefix(*row);
      const std::size_t bytes = prefix + 15 + kNumberSize;
      if (static_cast<std::size_t>(roomEnd - room) < bytes) {
        commit();
        if (beforeBlock) beforeBlock();
        MakeRoom(upgraded, bytes);
        LargeBytes& block = upgraded.back();
        room = block.data() + block.size();
        roomEnd = block.data() + block.capacity();
      }
      std::memcpy(room, entry - prefix, prefix);
      char* const copy = room + prefix;
      std::memcpy(copy, entry, 8);
      std::memcpy(copy + 6, &next8, 8);
      copy[14] = seventeenth;
      std::memcpy(copy + 15, &first8, 8);
      std::memcpy(copy + 23, &next8, 8);
      copy[31] = seventeenth;
      copy[32] = expected;
      room += bytes;
      kept += prefix;
      row->entry = copy;
    }
  } catch (...) {
    commit();
    throw;
  }
  commit();
  return kept;
}

void EntryList::Run(const RunOptions& options, Progress* progress) {
  const std::size_t size = rows_.size();
  // One thread a core, each with a part worth its start.
  std::size_t threads = threadsSet != 0 ? threadsSet
                                        : std::min<std::size_t>(std::thread::hardware_concurrency(),
                                                                size / kParallelRunRows);
  threads = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(size, 1));
  Row* const rows = rows_.data();
  const std::uint64_t stride = progress != nullptr ? progress->Stride() : size;
  if (threads == 1) {
    // In slices of the watcher's stride, ticking after each.
    for (std::size_t done = 0; done < size;) {
      const std::size_t slice =
          static_cast<std::size_t>(std::min<std::uint64_t>(stride, size - done));
      keptBytes_ += RunRows(rows + done, rows + done + slice, options, upgraded_, {});
      done += slice;
      if (progress != nullptr && slice == stride)
        progress->Tick(done, static_cast<double>(done) / static_cast<double>(size));
    }
    return;
  }
  // Each thread takes slices from the front in turn, so that one slowed down
  // by the machine leaves the rest to the others; this thread ticks the
  // watcher with what all have done.
  struct Part {
    std::vector<LargeBytes> upgraded;
    std::size_t kept = 0;
    std::exception_ptr failed;
  };
  std::vector<Part> parts(threads);
  // Each block a part makes has its place in upgraded_ before it is made, so
  // that handing the blocks over at the end cannot fail.
  std::mutex places;
  std::size_t blocks = 0;
  const std::function<void()> beforeBlock = [&] {
    const std::lock_guard lock(places);
    upgraded_.reserve(upgraded_.size() + blocks + 1);
    ++blocks;
  };
  const std::size_t slice =
      static_cast<std::size_t>(std::min<std::uint64_t>(stride, Progress::kDefaultStride));
  std::atomic<std::size_t> next{0}, done{0};
  std::size_t ticked = 0;
  const auto runPart = [&](Part& part, bool ticks) {
    try {
      for (;;) {
        const std::size_t at = next.fetch_add(slice, std::memory_order_relaxed);
        if (at >= size) break;
        const std::size_t end = std::min(size, at + slice);
        part.kept += RunRows(rows + at, rows + end, options, part.upgraded, beforeBlock);
        const std::size_t now = done.fetch_add(end - at, std::memory_order_relaxed) + (end - at);
        if (ticks && progress != nullptr) {
          progress->Tick(now, static_cast<double>(now) / static_cast<double>(size));
          ticked = now;
        }
      }
    } catch (...) {
      part.failed = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> workers;
    try {
      workers.reserve(threads - 1);
      for (std::size_t i = 1; i < threads; ++i)
        workers.emplace_back([&runPart, &part = parts[i]] { runPart(part, false); });
    } catch (...) {
      // No thread to be had: the threads there are take the slices.
    }
    runPart(parts[0], true);
  }
  // The copies of 15-digit entries stay with the list, whatever failed.
  for (Part& part : parts) {
    for (LargeBytes& block : part.upgraded) upgraded_.push_back(std::move(block));
    keptBytes_ += part.kept;
  }
  for (const Part& part : parts)
    if (part.failed) std::rethrow_exception(part.failed);
  // The other parts may have ended after the last tick of this one.
  if (progress != nullptr && ticked < size) progress->Tick(size, 1.0);
}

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
  Ticker ticker(progress, rows_.size(), true);
  std::uint64_t total = 0;
  for (const Row& row : rows_) {
    total += LineSize(row, RegionCell(row, codes));
    ticker.Step();
  }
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
  const std::size_t threads = threadsSet != 0 ? threadsSet : std::thread::hardware_concurrency();
  if (threads < 2 || (rows_.size() < kParallelRunRows && threadsSet == 0)) {
    DirectSink sink{write};
    format(sink, [&ticker] { ticker.Step(); });
    return;
  }
  // A long list: formatted on another core while this thread writes and ticks.
  PipedSink pipe;
  const std::jthread formatter([&pipe, &format] {
    try {
      format(pipe, [&pipe] { ++pipe.rows; });
      pipe.Finish(nullptr);
    } catch (const PipedSink::Stopped&) {
    } catch (...) {
      try {
        pipe.Finish(std::current_exception());
      } catch (const PipedSink::Stopped&) {
      }
    }
  });
  // Whatever ends the writing stops the formatting, before the thread is joined.
  struct StopAtEnd {
    PipedSink& pipe;
    ~StopAtEnd() { pipe.Stop(); }
  } stopAtEnd{pipe};
  for (std::size_t ticked = 0;;) {
    PipedSink::Item item = pipe.Next();
    if (item.end && item.failed) std::rethrow_exception(item.failed);
    if (!item.end) write(item.piece);
    if (item.chunk) pipe.GiveBack(std::move(item.chunk));
    for (; ticked < item.rows; ++ticked) ticker.Step();
    if (item.end) return;
  }
}

std::string EntryList::ExportText() const {
  std::string text;
  text.reserve(ExportSize());
  Export([&text](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace brisalo
