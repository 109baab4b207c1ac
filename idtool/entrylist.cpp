/*
 * Stores entry rows and reads back their cells; a row is a pointer and a length into byte blocks
 * that the list, or the caller of AppendTextKept, keeps alive. Adding checks lengths, places the
 * bytes where they will stay, then points rows at them through MakeRow; a long text is split into
 * parts that first count and then fill their rows. A table row also gets a record of its other
 * cells, with a pointer to it just before the entry, which KeptRecord follows for the source
 * readers and the lost-digit marks. Cell readers go by the packed results, so replacing an entry
 * resets them.
 */
#include "idtool/entrylist.h"

#include "idtool/entrycells.h"
#include "idtool/entryparts.h"
#include "idtool/regionhistory.h"
#include "idtool/regiontable.h"
#include "idtool/texts.h"
#include "lists/removedrows.h"
#include "lists/tablecolumns.h"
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
using namespace entryparts;
namespace {

// Zero leaves the 32-bit limit in force; the value is shared by all lists.
std::size_t longestEntrySet = 0;

// Has to run before MakeRow, which narrows the size to 32 bits without looking.
void CheckEntrySize(std::size_t size) {
  if (size > EntryList::LongestEntry()) throw std::length_error("Entry too long");
}

// Checks every line of a text before a row is added.
void CheckLines(std::string_view text) {
  // Only a text longer than the longest entry allowed can hold a line too long.
  if (text.size() > EntryList::LongestEntry())
    ForEachTextLine(text, [](std::string_view line) { CheckEntrySize(line.size()); });
}

// Must agree with PutVarint byte for byte, since AddRow places the cells' bytes by this sum: 127
// takes one byte, 128 takes two.
std::size_t VarintSize(std::size_t value) {
  std::size_t size = 1;
  for (; value >= 0x80; value >>= 7) ++size;
  return size;
}

// Seven bits a byte, low first; the high bit says more follow.
char* PutVarint(char* out, std::size_t value) {
  // 300 is written as 0xAC 0x02: its low seven bits are 0x2C with the high bit set, then 300 >> 7
  // = 2.
  for (; value >= 0x80; value >>= 7) *out++ = static_cast<char>((value & 0x7F) | 0x80);
  *out++ = static_cast<char>(value);
  return out;
}

// Knows no end of input, so `in` must stand on a number PutVarint wrote. The returned pointer is
// just past it, which lets calls follow one another. 0xAC 0x02 gives 0x2C + (2 << 7) = 300.
const char* GetVarint(const char* in, std::size_t& value) {
  value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*in++);
    value |= std::size_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) return in;
  }
}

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
  // Tested before the filled-column bits, so a wrong shape shows "N/A" even in a column the run
  // left out.
  if (results.kind == static_cast<unsigned>(Verdict::Kind::kWrongShape)) return kNotAvailable;
  if (!(results.cells & Bit(column))) return {};
  switch (column) {
    case kRegion:
      return RegionText(row, codes);
    case kBirthDate:
      // The date is characters 7 to 14 of the number, hence offset 6 and length 8.
      return {NumberOf(row) + 6, 8};
    case kSex:
      return SexCell(NumberOf(row));
    case kNumber18:
      return {NumberOf(row), kNumberSize};
    case kValidity:
      return ValidityCell(results.kind == static_cast<unsigned>(Verdict::Kind::kValid));
  }
  return {};
}

std::string_view EntryList::RunNumber(std::size_t index) const {
  const Row& row = rows_[index];
  const Results results = row.results;
  // NumberOf may only be asked for a row that was run and has the right shape: for other lengths
  // than 18 it points past the entry, where such a row has no number.
  if (!results.run || results.kind == static_cast<unsigned>(Verdict::Kind::kWrongShape)) return {};
  return {NumberOf(row), kNumberSize};
}

std::optional<Verdict> EntryList::VerdictOf(std::size_t index) const {
  const Row& row = rows_[index];
  const Results results = row.results;
  if (!results.run) return std::nullopt;
  Verdict verdict;
  verdict.kind = static_cast<Verdict::Kind>(results.kind);
  // `detail` holds two things: a position for a wrong shape, otherwise the check remainder that
  // indexes CheckChars. The kind has to be unpacked first to know which.
  if (verdict.WrongShape()) {
    verdict.position = static_cast<std::uint8_t>(results.detail);
  } else {
    verdict.date = static_cast<DateRule>(results.date);
    verdict.expected = CheckChars[results.detail];
    verdict.found = NumberOf(row)[17];
  }
  return verdict;
}

// For region ids at or above the code table's count, where the id alone does not name the text and
// the row's number is needed too.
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

// The copy is made inside the deque element itself, so even a short text held within the string
// object keeps its address. Replaced texts stay until the list is cleared.
const char* EntryList::Keep(std::string_view text) { return blocks_.emplace_back(text).data(); }

void EntryList::Add(std::string_view entry) {
  CheckEntrySize(entry.size());
  rows_.push_back(MakeRow(Keep(entry), entry.size()));
}

void EntryList::Append(const std::vector<std::string>& entries) {
  if (entries.empty()) return;
  std::size_t total = 0;
  // All sizes are checked before anything is stored, so a refused entry leaves the list as it was.
  for (const auto& entry : entries) {
    CheckEntrySize(entry.size());
    total += entry.size();
  }
  // Exact reservation: a million imported rows must not leave half as many spare.
  rows_.reserve(rows_.size() + entries.size());
  std::string& block = blocks_.emplace_back(total, '\0');
  char* out = block.data();
  // Entries lie end to end with no separator: sizes 3, 0 and 5 make a block of 8 bytes with rows
  // at offsets 0, 3 and 3.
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
    // Shrinking may move the bytes and leave `text` dangling, which is why AddLines is given the
    // block instead. With a capacity of 1000, 400 bytes are shrunk and 600 are not.
    if (bytes.capacity() / 2 > bytes.size()) bytes.shrink_to_fit();
  }
  // Moved in first: a short text lives inside the string object, which moves.
  const std::string& block = blocks_.emplace_back(std::move(bytes));
  return AddLines(block, nullptr);
}

std::size_t EntryList::AppendText(LargeBytes bytes, Progress* progress) {
  CheckLines(bytes.view());
  if (bytes.size() == 0) return 0;
  // May move the bytes, so it has to come before any row points into them.
  if (bytes.capacity() / 2 > bytes.size()) bytes.Reallocate(bytes.size());
  // Reserved ahead so that the push_back after AddLines needs no allocation; a failure there would
  // free the bytes under rows already added.
  files_.reserve(files_.size() + 1);
  const std::size_t lines = AddLines(bytes.view(), progress);
  files_.push_back(std::move(bytes));  // the bytes stay where the rows point
  return lines;
}

std::size_t EntryList::AppendTextKept(std::string_view text) {
  text = TextBeforeNul(text);
  CheckLines(text);
  if (text.empty()) return 0;
  return AddLines(text, nullptr);
}

std::size_t EntryList::AddLines(std::string_view text, Progress* progress) {
  // A long text in parts, one a core: each counts its lines, then fills its
  // rows, faulting in its share of their fresh memory.
  const std::size_t threads = WorkThreads();
  // Without a set thread count, a text gets at most one part per kParallelImportBytes: 8 threads
  // and 3 such lengths give up to 3 parts, and a shorter text gives one.
  const std::size_t most = threadsSet != 0 ? threads : text.size() / kParallelImportBytes;
  const std::vector<std::string_view> parts =
      LineParts(text, std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(most, 1)));
  std::vector<std::size_t> firsts(parts.size() + 1, 0);  // each part's first line
  OnEveryCore(parts.size(), [&](std::size_t i) { firsts[i + 1] = CountTextLines(parts[i]); });
  // Turns counts into starting rows: parts of 3, 2 and 4 lines give firsts 0, 3, 5, 9. The last
  // value is the total, and each part owns the rows from firsts[i] up to firsts[i + 1], so the
  // parts fill them without a lock.
  for (std::size_t i = 0; i < parts.size(); ++i) firsts[i + 1] += firsts[i];
  const std::size_t lines = firsts.back();
  const std::size_t before = rows_.size();
  rows_.reserve(before + lines);
  rows_.resize(before + lines);  // rows left unwritten, for the parts to fill
  Row* const rows = rows_.data() + before;
  std::vector<std::atomic<std::size_t>> filled(parts.size());
  // Without progress the stride is the largest 64-bit value, a count no part reaches, so the tick
  // code is passed over.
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
        // The counts serve only the progress figure, so they need no ordering against the row
        // writes.
        filled[i].store(done, std::memory_order_relaxed);
        // Part 0 ticks with what all have done.
        if (i != 0 || progress == nullptr) return;
        std::size_t all = 0;
        for (const auto& each : filled) all += each.load(std::memory_order_relaxed);
        // Counting is taken as the first half: 250 of 1000 lines filled ticks 0.625.
        if (!progress->Tick(all, 0.5 + 0.5 * static_cast<double>(all) / static_cast<double>(lines)))
          throw WorkStopped{};
        ticked = all;
      });
    });
    // The other parts may have ended after the last tick of part 0.
    if (progress != nullptr && ticked < lines && !progress->Tick(lines, 1.0)) throw WorkStopped{};
  } catch (...) {
    // Takes out just this call's rows, filled or not. It must happen before the exception leaves,
    // because the caller's bytes may be freed on the way out while the rows still point into them.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(before), rows_.end());
    throw;
  }
  return lines;
}

bool EntryList::SetEntry(std::size_t index, std::string_view entry) {
  CheckEntrySize(entry.size());
  Row& row = rows_.at(index);
  if (std::string_view(row.entry, row.entrySize) == entry) return false;
  // KeptRecord reads the bytes right before the entry, so a table row's replacement text needs its
  // own copy of that pointer. Only the pointer is copied; the record stays where it is, and so a
  // lost-digits mark still finds the row.
  if (row.kept) {
    // The new text follows the pointer to the row's kept cells, as the old one did.
    std::string text(row.entry - Prefix(row), Prefix(row));
    text += entry;
    row.entry = Keep(text) + Prefix(row);
    // The old text and its pointer remain in memory, so the new pointer is counted on top.
    keptBytes_ += Prefix(row);
  } else {
    row.entry = Keep(entry);
  }
  row.entrySize = static_cast<std::uint32_t>(entry.size());
  // For a length other than 18, NumberOf reads the bytes after the entry, and the new copy has no
  // number there. Old results would send it past the text.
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
  // The marks are addresses in kept_ and must go with it, or a later record at the same address
  // would appear marked.
  lostDigits_ = {};
}

void EntryList::ClearKeepingMemory() {
  // Up to a bound: a text of unusual lines (many empty ones) leaves no more behind.
  constexpr std::size_t kKeptRows = std::size_t{1} << 16;
  // One MiB; a larger block is given up instead of kept.
  constexpr std::size_t kKeptUpgraded = std::size_t{1} << 20;
  rows_.clear();
  if (rows_.capacity() > kKeptRows) rows_ = {};
  // The largest block of upgraded numbers is kept, empty.
  if (!upgraded_.empty()) {
    auto largest = std::max_element(
        upgraded_.begin(), upgraded_.end(),
        [](const LargeBytes& a, const LargeBytes& b) { return a.capacity() < b.capacity(); });
    // Moved out before the clear, which destroys the blocks left in the vector.
    LargeBytes kept = std::move(*largest);
    kept.resize(0);
    upgraded_.clear();
    if (kept.capacity() <= kKeptUpgraded) upgraded_.push_back(std::move(kept));
  }
  blocks_ = {};
  files_ = std::vector<LargeBytes>();
  kept_ = std::vector<LargeBytes>();
  tables_ = {};
  keptBytes_ = 0;
  lostDigits_ = {};
}

// Looks at the last block alone; space left at the end of earlier blocks is not used again.
bool EntryList::Fits(const std::vector<LargeBytes>& blocks, std::size_t bytes) {
  return !blocks.empty() && blocks.back().capacity() - blocks.back().size() >= bytes;
}

void EntryList::MakeRoom(std::vector<LargeBytes>& blocks, std::size_t bytes) {
  if (Fits(blocks, bytes)) return;
  // Small for a short list, up to blocks of huge pages for a long one.
  const std::size_t last = blocks.empty() ? 0 : blocks.back().capacity();
  // The first block is 64 KiB and each next one doubles the last, up to 64 MiB. A request larger
  // than that gets a block of its own size.
  blocks.emplace_back(
      std::max(bytes, std::clamp(last * 2, std::size_t{64} << 10, std::size_t{64} << 20)));
}

char* EntryList::Room(std::vector<LargeBytes>& blocks, std::size_t bytes) {
  if (!Fits(blocks, bytes)) MakeRoom(blocks, bytes);
  LargeBytes& block = blocks.back();
  char* room = block.data() + block.size();
  // Stays within the capacity just ensured, so the block does not move and earlier pointers into
  // it hold.
  block.resize(block.size() + bytes);
  return room;
}

const char* EntryList::KeptRecord(const Row& row) {
  const char* record;
  // The pointer sits at whatever address the record's length led to, so it is copied out rather
  // than read through a cast. Valid only for rows with `kept` set.
  std::memcpy(&record, row.entry - sizeof record, sizeof record);
  return record;
}

std::size_t EntryList::AddTable(TableSource source) {
  // The entries' column counts even when the header is shorter: 3 header cells and column 4 give a
  // width of 5.
  source.width = std::max({source.width, source.header.size(), source.column + 1});
  tables_.push_back(std::move(source));
  return tables_.size() - 1;
}

void EntryList::AddTableRow(std::size_t table, const std::vector<std::string>& cells) {
  const std::size_t column = tables_.at(table).column;
  // The entry here is a view of the cell itself, so AddRow finds no difference and keeps no second
  // copy. A row too short for the column gets an empty entry.
  AddRow(table, cells,
         column < cells.size() ? std::string_view(cells[column]) : std::string_view());
}

void EntryList::AddTableRow(std::size_t table, const std::vector<std::string_view>& cells,
                            std::string_view entry) {
  AddRow(table, cells, entry);
}

// Lays out one stretch of bytes: mark, cell count, cell lengths, cell bytes, pointer to the start,
// entry. For table 1, column 1, cells "ab", "12 ", "c" and entry "12", the mark is 3 and the count
// 3; lengths take 5 bytes and cells 6, stored as "ab", "c", "12 ". With an 8-byte pointer and the
// entry that makes 21 bytes.
template <class Cells>
void EntryList::AddRow(std::size_t table, const Cells& cells, std::string_view entry) {
  TableSource& source = tables_.at(table);
  const std::size_t column = source.column;
  source.width = std::max(source.width, cells.size());
  CheckEntrySize(entry.size());
  // A cell that differs from its entry goes last, marked in the table's number.
  // (The entry is most often a view of the cell itself.)
  const bool cleaned =
      column < cells.size() &&
      (entry.data() != std::data(cells[column]) || entry.size() != std::size(cells[column])) &&
      std::string_view(cells[column]) != entry;
  const auto kept = [&](std::size_t i) { return i != column || cleaned; };
  const std::size_t others = cells.size() - (column < cells.size() && !cleaned ? 1 : 0);
  // The low bit says the entry's own cell is kept, the rest is the table: table 3 gives 6 or 7,
  // and halving either gives 3 again.
  const std::size_t mark = 2 * table + (cleaned ? 1 : 0);
  std::size_t lengths = VarintSize(mark) + VarintSize(others);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (!kept(i)) continue;
    lengths += VarintSize(cells[i].size());
    bytes += cells[i].size();
  }
  const std::size_t record = lengths + bytes;
  char* const start = Room(kept_, record + sizeof(const char*) + entry.size());
  // The table and the lengths first, then the cells' bytes, filled in one pass.
  char* length = PutVarint(PutVarint(start, mark), others);
  char* out = start + lengths;
  // Two cursors advance together, one through the lengths and one through the bytes. The lengths
  // end exactly where the bytes begin, because the first pass summed the same cells.
  const auto put = [&](std::string_view cell) {
    length = PutVarint(length, cell.size());
    out = CopyShort(out, cell);
  };
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (i != column) put(cells[i]);
  // Last, whatever its column, so that KeptCells can drop it and SourceText can take it from the
  // end.
  if (cleaned) put(cells[column]);
  const char* pointer = start;
  std::memcpy(out, &pointer, sizeof pointer);
  out += sizeof pointer;
  CopyShort(out, entry);
  Row& row = rows_.emplace_back(MakeRow(out, entry.size()));
  // Set only once the pointer is in place, as Prefix and KeptRecord rely on this bit alone.
  row.kept = 1;
  keptBytes_ += record + sizeof pointer;
}

const EntryList::TableSource* EntryList::SourceOf(std::size_t index) const {
  const Row& row = rows_[index];
  if (!row.kept) return nullptr;
  std::size_t mark = 0;
  GetVarint(KeptRecord(row), mark);
  // Points into a vector, so it holds only until the next AddTable or clear.
  return &tables_[mark / 2];
}

namespace {

// A kept record's cells, and whether the last is the entry's own cell.
std::vector<std::string_view> RecordCells(const char* in, bool& cleaned) {
  std::size_t mark = 0, count = 0;
  in = GetVarint(in, mark);
  in = GetVarint(in, count);
  cleaned = (mark & 1) != 0;
  // All lengths are read first, since the first cell's bytes begin only after the last length. The
  // cells returned are views into the record, not copies.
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

}  // namespace

std::vector<std::string_view> EntryList::KeptCells(std::size_t index) const {
  const Row& row = rows_[index];
  if (!row.kept) return {};
  bool cleaned = false;
  std::vector<std::string_view> cells = RecordCells(KeptRecord(row), cleaned);
  if (cleaned) cells.pop_back();
  return cells;
}

std::string_view EntryList::SourceText(std::size_t index) const {
  const Row& row = rows_[index];
  if (!row.kept) return {};
  bool cleaned = false;
  const std::vector<std::string_view> cells = RecordCells(KeptRecord(row), cleaned);
  return cleaned ? cells.back() : std::string_view();
}

std::vector<std::string_view> EntryList::SourceCells(std::size_t index) const {
  const TableSource* source = SourceOf(index);
  if (!source) return {};
  std::vector<std::string_view> cells = KeptCells(index);
  // A row shorter than the entries' column had no cell there.
  if (cells.size() < source->column) cells.resize(source->column);
  const std::string_view own = SourceText(index);
  const std::string_view entry = Cell(index, kEntry);
  // The original cell is shown only while it still yields the present entry; after SetEntry with
  // another text the entry itself goes in.
  cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(source->column),
               !own.empty() && TableCellEntry(own) == entry ? own : entry);
  return cells;
}

std::size_t EntryList::KeptBytes() const { return keptBytes_; }

void EntryList::MarkLostDigits(std::size_t row) {
  // Rows without a kept record are passed over, having no address to mark.
  if (rows_.at(row).kept) lostDigits_.push_back(KeptRecord(rows_[row]));
}

bool EntryList::LostDigits(std::size_t row) const {
  // The `kept` test must come before KeptRecord, which would otherwise read bytes that are no
  // pointer.
  if (lostDigits_.empty() || row >= rows_.size() || !rows_[row].kept) return false;
  return std::find(lostDigits_.begin(), lostDigits_.end(), KeptRecord(rows_[row])) !=
         lostDigits_.end();
}

// Applies to all lists. Any value but 0 also makes AddLines ignore kParallelImportBytes, so short
// texts are split too.
void EntryList::SetThreadsForTesting(unsigned threads) { threadsSet = threads; }

std::size_t EntryList::LongestEntry() {
  return longestEntrySet != 0 ? longestEntrySet : std::numeric_limits<std::uint32_t>::max();
}

void EntryList::SetLongestEntryForTesting(std::size_t bytes) { longestEntrySet = bytes; }

}  // namespace brisalo
