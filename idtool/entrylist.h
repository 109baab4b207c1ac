// Kadrimo's entry list: entries and their result cells, the run that fills them, the export.
#pragma once

#include "idtool/regionlayout.h"
#include "lists/removedrows.h"
#include "platform/largealloc.h"
#include "platform/progress.h"
#include "rules/verdict.h"
#include "text/messageencoding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisalo {

// Which result cells a run fills; read once when the run starts.
struct RunOptions {
  bool region = true;
  bool birthDate = true;
  bool sex = true;
  bool number18 = true;
  bool validity = true;
  // The region cell completed from the region codes in use since 1981.
  bool regionHistory = false;
};

// A row read for a result cell it does not have: "列表索引越界 (<index>)。" in
// code page 936.
class ListIndexError : public std::out_of_range, public MessageIn<MessageEncoding::kCp936> {
 public:
  explicit ListIndexError(std::size_t index);
};

// Kadrimo's entry list. Each row holds its entry text, stored byte for byte as
// typed or imported, and either no result cells or five: region, birth date,
// sex, 18-character number and validity.
//
// Sized for ten million rows: a row takes 16 bytes, its entry bytes live in a
// few large blocks (an imported file's own bytes), and its results are the id
// of the shared region text and the verdict with the filled columns packed
// into two bytes. Its 18-character number (birth date and sex are read from
// it) is the entry itself where it has 18 characters; a 15-digit entry is
// copied once, at its first run, with its upgraded number right after it.
//
// A row read from a table keeps the other cells of its table row, and which
// table it was. They live apart, in blocks of their own, reached through a
// pointer stored just before the row's entry bytes; rows typed or read from
// text pay nothing for them.
class EntryList {
  struct Row;

 public:
  enum Column { kEntry, kRegion, kBirthDate, kSex, kNumber18, kValidity, kColumnCount };

  // Where rows read from a table came from: its header row in UTF-8 (empty
  // when the table has none) and the column that holds the entries.
  struct TableSource {
    std::vector<std::string> header;
    std::size_t column = 0;
    // Cells of its longest row (kept by the list): the header's, at least.
    std::size_t width = 0;
  };

  // Takes one piece of the export; pieces arrive in order.
  using PieceWriter = std::function<void(std::string_view)>;
  // The export is handed over in pieces of about this size.
  static constexpr std::size_t kExportChunk = std::size_t{1} << 20;

  std::size_t Size() const { return rows_.size(); }
  bool Empty() const { return rows_.empty(); }
  bool HasResults(std::size_t row) const;
  // The text of one cell; a result cell of a row without results is empty.
  std::string_view Cell(std::size_t row, int column) const;
  // The 18-character number the last run worked on, whatever its options;
  // empty for a row without results or with "N/A".
  std::string_view RunNumber(std::size_t row) const;
  // What the last run found for the row, whatever its options; none for a row
  // without results.
  std::optional<Verdict> VerdictOf(std::size_t row) const;

  // A row's result cells at once, for writers of many rows. kNone where Cell
  // gives them one by one: no results, or a run that left a cell out.
  struct Answers {
    enum Kind : std::uint8_t { kNone, kNotAvailable, kNumber } kind = kNone;
    bool valid = false;
    // The region cell's id: below RegionCodes().Count() its text is the
    // table's name of that id, above it the cell is Cell(row, kRegion).
    RegionId region = 0;
    const char* number = nullptr;  // kNumber: the 18 characters
    std::string_view entry;
  };
  Answers AnswersOf(std::size_t index) const {
    const Row& row = rows_[index];
    const Results results = row.results;
    Answers answers;
    answers.entry = {row.entry, row.entrySize};
    if (!results.run) return answers;
    if (results.kind == static_cast<unsigned>(Verdict::Kind::kWrongShape)) {
      answers.kind = Answers::kNotAvailable;
      return answers;
    }
    if (results.cells != kAllCells) return answers;
    answers.kind = Answers::kNumber;
    answers.valid = results.kind == static_cast<unsigned>(Verdict::Kind::kValid);
    answers.region = row.region;
    answers.number = NumberOf(row);
    return answers;
  }

  void Add(std::string_view entry);
  void Append(const std::vector<std::string>& entries);
  // Appends one row per line of a text list file's whole bytes, which become
  // the rows' storage, so no line is copied. Every line is checked before the
  // first row is added. Gives the number of rows added.
  std::size_t AppendText(std::string bytes);
  // The same for a file read into large memory. With `progress`, ticks as the
  // rows are added, over the second half of the fraction; a tick answered false
  // takes the rows added back out and throws WorkStopped.
  std::size_t AppendText(LargeBytes bytes, Progress* progress = nullptr);
  // The same for a text the caller keeps, unchanged, as long as the rows
  // live: the rows point into it, nothing is copied.
  std::size_t AppendTextKept(std::string_view text);
  // Replaces the entry text; a row whose text changes loses its result cells,
  // which belonged to the old text. Gives false when the text is the same.
  bool SetEntry(std::size_t row, std::string_view entry);
  void Clear();
  // Clear for a list that takes many texts one after another (the command
  // line's blocks): the memory of the rows and of the upgraded numbers is
  // kept for the next rows, so that they fault in no fresh pages.
  void ClearKeepingMemory();

  // Makes a table known to the list, for the rows read from it; gives the
  // number AddTableRow takes.
  std::size_t AddTable(TableSource source);
  // Appends a row read from table `table`: the cell in the table's column is
  // the entry (empty when the row is shorter), in code page 936; the others,
  // in UTF-8 as read, are kept with it.
  void AddTableRow(std::size_t table, const std::vector<std::string>& cells);
  // The same with the entry read from that cell (its blanks gone, in code
  // page 936); a cell that differs from its entry is kept too, as SourceText
  // (UTF-8, as a cell outside ASCII always is).
  void AddTableRow(std::size_t table, const std::vector<std::string_view>& cells,
                   std::string_view entry);
  // The text of the table cell a row's entry was read from, where it differs
  // from the entry it gave; empty otherwise.
  std::string_view SourceText(std::size_t row) const;
  // The table a row was read from; null for a row typed or read from text.
  const TableSource* SourceOf(std::size_t row) const;
  // The other cells of a row read from a table (UTF-8), in their order, its
  // entry left out; none for other rows.
  std::vector<std::string_view> KeptCells(std::size_t row) const;
  // The row's table row as read, with its entry in its column: the cell's
  // own text (UTF-8) while the entry is the one read from it, else the entry
  // as it stands now (code page 936); empty for a row not read from a table.
  std::vector<std::string_view> SourceCells(std::size_t row) const;
  // Marks a row read from a table whose entry was a number of 16 digits or
  // more, its last digits lost in the spreadsheet; the mark stays with the row.
  void MarkLostDigits(std::size_t row);
  bool LostDigits(std::size_t row) const;
  // The bytes the kept cells take, the pointers to them included.
  std::size_t KeptBytes() const;

  // Rows taken out with their places, to be put back; their bytes stay with the list.
  using RemovedRows = RemovedRowsOf<Row>;
  // Removes the rows at these indices, given in ascending order without repeats.
  RemovedRows Remove(const std::vector<std::size_t>& rows) {
    return RemovedRows::TakeOut(rows_, rows);
  }
  // Puts removed rows back at their places, the rows between them as they stand.
  void PutBack(RemovedRows removed) { removed.PutBackInto(rows_); }
  // Drops the rows from `size` on.
  void Truncate(std::size_t size) { TruncateRows(rows_, size); }

  // Fills the five result cells of every row, first to last, and keeps each
  // row's verdict. An entry that is no number gets "N/A" in all five.
  // `progress` is ticked on the way and cannot stop the run.
  // A long list is split over the cores, in parts of rows in their order.
  void Run(const RunOptions& options, Progress* progress = nullptr);
  // The threads a run and an export use from now on, whatever the list's
  // length; 0 for the default (the cores, for a long list).
  static void SetThreadsForTesting(unsigned threads);
  // The longest entry the list holds, in bytes (an entry's length is 32 bits);
  // a longer line is refused with std::length_error.
  static std::size_t LongestEntry();
  // Tests only: a shorter longest entry, so that the refusal is met without
  // gigabytes of memory; 0 gives back the real one.
  static void SetLongestEntryForTesting(std::size_t bytes);

  // The export: six fields per row joined by ",", CR LF after every line.
  // Its size in bytes; throws ListIndexError at the first row without result
  // cells, so a caller learns of it before anything is written.
  // With `progress`, a tick answered false throws WorkStopped.
  std::uint64_t ExportSize(Progress* progress = nullptr) const;
  // Hands the export's bytes to `write` in pieces of at most kExportChunk bytes
  // (a longer cell goes in one piece of its own). Call ExportSize first. With
  // `progress`, a tick answered false throws WorkStopped between two pieces.
  // A long list is formatted on another core while `write` runs on this one.
  void Export(const PieceWriter& write, Progress* progress = nullptr) const;
  // The whole export as one text, for callers of the library (the tests);
  // the window writes through Export.
  std::string ExportText() const;

 private:
  // A row's results apart from its number and region: the verdict, with the
  // check character it expected as its remainder (the one found is the number's
  // last), and which result columns the run filled.
  struct Results {
    std::uint16_t run : 1;     // the row has result cells
    std::uint16_t kind : 2;    // Verdict::Kind
    std::uint16_t date : 3;    // DateRule
    std::uint16_t detail : 5;  // check remainder, or for a wrong shape its position
    std::uint16_t cells : 5;   // one bit per filled result column
  };

  struct Row {
    const char* entry;  // for a run 15-digit entry, its copy followed by the number
    std::uint32_t entrySize;
    Results results;
    std::uint16_t region : 15;  // the RegionId of the region cell
    // Read from a table: the entry bytes follow a pointer to the row's kept
    // record, which starts with the table's index.
    std::uint16_t kept : 1;
  };
  static constexpr std::size_t kNumberSize = 18;
  static constexpr std::uint16_t kAllCells = (1u << (kColumnCount - kRegion)) - 1;

  // The 18-character number of a run row that is not a wrong shape.
  static const char* NumberOf(const Row& row) {
    return row.entrySize == kNumberSize ? row.entry : row.entry + row.entrySize;
  }

  const char* Keep(std::string_view text);
  // Room for `bytes` in growing blocks of large memory that never move.
  static char* Room(std::vector<LargeBytes>& blocks, std::size_t bytes);
  // The same without taking it: the last block has room for `bytes` after its size.
  static void MakeRoom(std::vector<LargeBytes>& blocks, std::size_t bytes);
  static bool Fits(const std::vector<LargeBytes>& blocks, std::size_t bytes);
  // Runs the rows from `row` to `end`, their 15-digit entries copied into
  // `upgraded`, calling `beforeBlock` (if any) before a new block is made
  // there; gives the bytes of kept-cell pointers copied with them.
  template <class Cells>
  void AddRow(std::size_t table, const Cells& cells, std::string_view entry);
  static std::size_t RunRows(Row* row, Row* end, const RunOptions& options,
                             std::vector<LargeBytes>& upgraded,
                             const std::function<void()>& beforeBlock);
  // For a row read from a table: the pointer to its kept cells before the entry.
  static const char* KeptRecord(const Row& row);
  static std::size_t Prefix(const Row& row) { return row.kept ? sizeof(const char*) : 0; }
  // The region cell's text of a run row: inline for the export's loops, the
  // answers of the region code table being nearly all.
  static std::string_view RegionText(const Row& row, const RegionCodeIndex& codes) {
    return row.region < codes.Count() ? codes.Name(row.region) : CompletedRegionText(row);
  }
  static std::string_view CompletedRegionText(const Row& row);
  // The region cell of a row as CellOf gives it, but "N/A": what its export line holds.
  static std::string_view RegionCell(const Row& row, const RegionCodeIndex& codes);
  static Row MakeRow(const char* entry, std::size_t size);
  static std::string_view CellOf(const Row& row, int column, const RegionCodeIndex& codes);
  using Fields = std::array<std::string_view, kColumnCount>;
  // The six fields of a row's export line; throws ListIndexError for a row
  // without result cells.
  static Fields FieldsOf(const Row& row, const RegionCodeIndex& codes);
  // The bytes of a row's export line, CR LF included, given its region cell.
  static std::size_t LineSize(const Row& row, std::string_view region);
  // Rows for the lines of `text`, which lives in a block of this list; with
  // `progress`, ticks over the second half of the fraction, and a tick
  // answered false takes the rows added back out and throws WorkStopped.
  std::size_t AddLines(std::string_view text, Progress* progress);

  std::deque<std::string> blocks_;    // elements never move, so row pointers stay valid
  std::vector<LargeBytes> files_;     // imported files' bytes, which never move either
  std::vector<LargeBytes> upgraded_;  // 15-digit entries with their numbers, in growing blocks
  std::vector<LargeBytes> kept_;      // table rows' other cells and entries
  std::vector<TableSource> tables_;
  std::size_t keptBytes_ = 0;
  // The kept records of the marked rows: a row keeps its record wherever it
  // moves, and a record's place is never given to another row.
  std::vector<const char*> lostDigits_;
  std::vector<Row, LargeAllocator<Row>> rows_;
};

}  // namespace brisalo
